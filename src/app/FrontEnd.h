#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "ui/PresetAnswers.h"
#include "ui/SysTrayPort.h"
#include "ui/UiPorts.h"

namespace tarn {

class EventLoop;
class frmMain;

// What a program gives the gateway to show itself with: the ports of the
// running instance (answering with the operator's preset answers), where each
// status line goes, the streams a second start prints on, the
// notification-area icon, the editor of the settings file and the driver of
// the event loop. A front end sets what it has; the rest keeps the headless
// behaviour.
class FrontEnd {
public:
    using PortsMaker = std::function<std::unique_ptr<UiPorts>(const PresetAnswers& answers)>;
    using StatusShown = std::function<void(DateTime when, const std::string& sText)>;
    // Makes the notification-area icon; nullptr (or no maker): no icon.
    using SysTrayMaker = std::function<std::unique_ptr<SysTrayPort>()>;
    // The program that lets the operator edit the settings file (Tools >
    // Settings); nullopt when nobody could see it.
    using EditorChooser = std::function<std::optional<std::vector<std::string>>(const std::string& sFile)>;
    // Runs the gateway's loop until `finished` answers true (the main window
    // has unloaded). The headless driver runs EventLoop::Run until then; a
    // desktop driver runs its toolkit's loop and the gateway's inside it.
    using LoopDriver = std::function<void(EventLoop& loop, const std::function<bool()>& finished)>;

    FrontEnd(std::ostream& out, std::ostream& err, PortsMaker makePorts, StatusShown showStatus)
        : Out(out), Err(err), MakePorts(std::move(makePorts)), ShowStatus(std::move(showStatus)) {}

    // No screen: message boxes on standard error, text windows and status
    // lines (date-time, TAB, text) on standard output, flushed by FlushStatus.
    static FrontEnd Headless();
    // Runs EventLoop::Run until finished.
    static void RunLoopUntil(EventLoop& loop, const std::function<bool()>& finished);
    // The front end's ShowStatus with FlushStatus called once per pass of
    // the loop: the first line after a second without a flush goes out at
    // once, the others when the pass that showed them ends.
    static StatusShown StatusShownOnLoop(EventLoop& loop, const FrontEnd& frontEnd);

    // A front end that draws the main window: it is given the window model
    // before the window loads and lets go of it before it goes.
    class Desktop {
    public:
        virtual ~Desktop() = default;
        virtual void Attach(frmMain& form) = 0;
        virtual void Detach() = 0;
    };

    std::ostream& Out;
    std::ostream& Err;
    PortsMaker MakePorts;
    StatusShown ShowStatus;
    // Makes the status lines shown so far reach their reader (headless: the
    // flush of standard output); empty when ShowStatus needs none. The
    // gateway calls it once per pass of its loop rather than once per line.
    std::function<void()> FlushStatus;
    SysTrayMaker MakeSysTray;
    // Empty: $VISUAL, else $EDITOR, else xdg-open, when someone can see it.
    EditorChooser ChooseEditor;
    LoopDriver DriveLoop = RunLoopUntil;
    // A transport the settings ask for that cannot start at start-up ends
    // the program with a failure status (headless: a service manager then
    // sees it), instead of the window running on without it.
    bool EndOnTransportFailure = false;
    // nullptr: no window is drawn.
    Desktop* Window = nullptr;
};

}  // namespace tarn
