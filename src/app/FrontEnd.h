#pragma once
#include <functional>
#include <memory>
#include <ostream>
#include <string>

#include "platform/Clock.h"
#include "ui/PresetAnswers.h"
#include "ui/UiPorts.h"

namespace tarn {

class frmMain;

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

    // A front end that draws the main window. It is given the window before
    // the window loads, runs the program's loops until the window has
    // unloaded, and lets go of the window before it goes.
    class Desktop {
    public:
        virtual ~Desktop() = default;
        virtual void Attach(frmMain& form) = 0;
        virtual void Run(frmMain& form) = 0;
        virtual void Detach() = 0;
    };
    // nullptr: no window is drawn and the event loop runs on its own.
    Desktop* Window = nullptr;

    std::ostream& Out;
    std::ostream& Err;
    PortsMaker MakePorts;
    StatusShown ShowStatus;
};

}  // namespace tarn
