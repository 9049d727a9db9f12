#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/Clock.h"
#include "ui/PresetAnswers.h"
#include "ui/UiPorts.h"

namespace tarn {

// What a program gives the gateway to show itself with: the ports of the
// running instance (answering with the operator's preset answers), where each
// status line goes, and the streams a second start prints on.
class FrontEnd {
public:
    using PortsMaker = std::function<std::unique_ptr<UiPorts>(const PresetAnswers& answers)>;
    using StatusShown = std::function<void(DateTime when, const std::string& sText)>;

    FrontEnd(std::ostream& out, std::ostream& err, PortsMaker makePorts, StatusShown showStatus)
        : Out(out), Err(err), MakePorts(std::move(makePorts)), ShowStatus(std::move(showStatus)) {}

    // No screen: message boxes on standard error, text windows and status
    // lines (date-time, TAB, text) on standard output.
    static FrontEnd Headless();

    std::ostream& Out;
    std::ostream& Err;
    PortsMaker MakePorts;
    StatusShown ShowStatus;
    // A transport the settings ask for that cannot start at start-up ends
    // the program with a failure status (headless: a service manager then
    // sees it), instead of the window running on without it.
    bool EndOnTransportFailure = false;
};

}  // namespace tarn
