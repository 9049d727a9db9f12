#include "app/modMain.h"

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <system_error>

#include "app/FrontEnd.h"
#include "app/OperatorProtocol.h"
#include "app/frmMain.h"
#include "platform/AutostartEntry.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "platform/OperatorClient.h"
#include "platform/ProgramVersion.h"
#include "platform/SignalWatch.h"
#include "util/AppPath.h"
#include "util/StringUtil.h"
#include "util/cCommandLine.h"

namespace tarn {

namespace {

constexpr auto kShowAnswerLimit = std::chrono::seconds(10);

// The switches, after "Usage: PROGRAM [switches]" (tarn-server, tarn-desktop).
const char* const kSwitches =
    "  -ini FILE              the settings file to use instead of trn.ini in the application folder\n"
    "  -debug                 show the Settings, Log Communication and Test Request menu items\n"
    "  -commmenu false        hide the Communications menu\n"
    "  -menu NAME             ask the running gateway to run the menu command NAME\n"
    "                         (its control name, such as mnuToolsHist or mnuFileCloseConnection)\n"
    "                         and print what the command shows\n"
    "  -answer yes|no|cancel  the answer to the command's message boxes (default: their default button)\n"
    "  -input TEXT            the text for the command's input box or file dialog\n"
    "  -setpassword           set the Web Connector password (read without echo, or a line of standard input)\n"
    "  -qwc FILE              write the file to add to the QuickBooks Web Connector\n"
    "  -qbo-connect           connect to a QuickBooks Online company (OAuth 2.0 in a browser) and store its token\n"
    "  -qbo-token REALMID     store a QuickBooks Online refresh token read from standard input\n"
    "  -status                what the running gateway does: transports, QuickBooks, logs, requests\n"
    "  -autostart on|off      start tarn-desktop at log-in, or no longer\n"
    "  -version               print the program's version\n"
    "  -help, --help, -h      show this text\n";

const char* const kNoWindowFound =
    "Windows is unable to find a previous instance of Tarn Server, but still things there is one running.  "
    "Please Reboot your system";

// The second start: asks the running instance to show itself or to run a
// menu command, and prints what came back.
int AskRunningInstance(const InstanceMarker& marker, const cCommandLine& commandLine, FrontEnd& frontEnd,
                       UiPorts& ports) {
    int fd = marker.ConnectToPrevious();
    if (fd < 0) {
        ports.MessageBox(kNoWindowFound, MsgButtons::OK, frmMain::AppTitle);
        return OperatorProtocol::NoInstance;
    }
    OperatorMessage request;
    bool menu = commandLine.HasSwitch("menu");
    bool report = !menu && commandLine.HasSwitch("status");
    request.Add(OperatorProtocol::Kind,
                menu ? OperatorProtocol::Menu : report ? OperatorProtocol::Report : OperatorProtocol::Show);
    if (menu) {
        request.Add(OperatorProtocol::Name, commandLine.SwitchValue("menu"));
        if (commandLine.HasSwitch("answer")) request.Add(OperatorProtocol::Answer, commandLine.SwitchValue("answer"));
        if (commandLine.HasSwitch("input")) request.Add(OperatorProtocol::Input, commandLine.SwitchValue("input"));
        std::error_code error;
        std::string folder = std::filesystem::current_path(error).string();
        if (!error) request.Add(OperatorProtocol::Folder, folder);
    }
    // A menu command may wait for the operator (an editor) as long as it takes.
    std::optional<OperatorMessage> reply =
        OperatorClient(fd).Exchange(request, menu ? std::nullopt : std::optional<std::chrono::milliseconds>(kShowAnswerLimit));
    if (!reply) {
        frontEnd.Err << frmMain::AppTitle << ": the running instance did not answer\n";
        return OperatorProtocol::NoInstance;
    }
    if (!menu && !report) {
        frontEnd.Err << frmMain::AppTitle << ": already running, pid " << reply->Get(OperatorProtocol::Pid).value_or("?")
                     << ", settings " << reply->Get(OperatorProtocol::SettingsFile).value_or("?") << "\n";
    }
    frontEnd.Err << reply->Get(OperatorProtocol::Messages).value_or("") << std::flush;
    frontEnd.Out << reply->Get(OperatorProtocol::Texts).value_or("") << std::flush;
    try {
        return std::stoi(reply->Get(OperatorProtocol::Status).value_or(""));
    } catch (const std::exception&) {
        return OperatorProtocol::Usage;
    }
}

// -autostart on|off: writes or removes the user's autostart entry of
// tarn-desktop, the program beside this one.
int SetAutostart(const std::string& value, FrontEnd& frontEnd) {
    const std::string choice = ToLower(value);
    if (choice != "on" && choice != "off") {
        frontEnd.Err << frmMain::AppTitle << ": -autostart takes on or off\n" << std::flush;
        return OperatorProtocol::Usage;
    }
    const AutostartEntry entry = AutostartEntry::ForCurrentUser();
    std::string error;
    if (!entry.SetEnabled(choice == "on", error)) {
        frontEnd.Err << frmMain::AppTitle << ": " << error << "\n" << std::flush;
        return OperatorProtocol::CommandFailed;
    }
    frontEnd.Out << "Start at log-in: " << choice << " (" << entry.Path() << ")\n" << std::flush;
    return OperatorProtocol::Done;
}

// The first start: the gateway runs until its main window unloads.
int RunGateway(InstanceMarker& marker, const std::vector<std::string>& arguments, FrontEnd& frontEnd,
               UiPorts& ports, const RequestProcessorFactory& backends) {
    // A reader of the status lines that goes away must not end the gateway:
    // the lines are then dropped.
    signal(SIGPIPE, SIG_IGN);
    EventLoop loop;
    frmMain form(loop, ports, marker, arguments, backends);
    form.SetStatusShown(FrontEnd::StatusShownOnLoop(loop, frontEnd));
    if (frontEnd.MakeSysTray) form.SetSysTrayMaker(frontEnd.MakeSysTray);
    if (frontEnd.ChooseEditor) form.SetEditorChooser(frontEnd.ChooseEditor);
    // Ending the session is an orderly unload; a hang-up re-reads the
    // settings as Tools > Settings does once the editor closes.
    SignalWatch signals(loop, {SIGTERM, SIGINT, SIGHUP}, [&form](int signal) {
        if (signal == SIGHUP) {
            form.ReloadSettings();
        } else {
            form.Unload(UnloadMode::AppWindows);
        }
    });
    // The drawn window lets go of the form before the form goes.
    struct Detach {
        FrontEnd::Desktop* desktop;
        ~Detach() {
            if (desktop) desktop->Detach();
        }
    } detach{frontEnd.Window};
    if (frontEnd.Window) frontEnd.Window->Attach(form);
    if (!form.Form_Load()) {
        form.Unload(UnloadMode::FormCode);
        return form.ExitCode() != 0 ? form.ExitCode() : 1;
    }
    if (frontEnd.EndOnTransportFailure && form.TransportStartFailures() > 0) {
        form.Unload(UnloadMode::FormCode);
        return 1;
    }
    frontEnd.DriveLoop(loop, [&form] { return form.Unloaded(); });
    return form.ExitCode();
}

}  // namespace

int Main(const std::vector<std::string>& arguments, FrontEnd& frontEnd, const RequestProcessorFactory& backends) {
    cCommandLine commandLine;
    // "--help" is the switch named "-help" to the parser.
    for (const char* help : {"help", "-help", "h"}) commandLine.AddSwitch(help, false);
    commandLine.AddSwitch("status", false);
    commandLine.AddSwitch("version", false);
    commandLine.AddSwitch("autostart", true);
    frmMain::DeclareSwitches(commandLine);
    commandLine.SetArguments(arguments);
    if (commandLine.HasSwitch("help") || commandLine.HasSwitch("-help") || commandLine.HasSwitch("h")) {
        frontEnd.Out << "Usage: " << program_invocation_short_name << " [switches]\n" << kSwitches << std::flush;
        return OperatorProtocol::Done;
    }
    // A switch mistyped must not start a gateway that ignores it.
    if (!commandLine.UnknownSwitches().empty()) {
        frontEnd.Err << frmMain::AppTitle << ": unknown switch " << commandLine.UnknownSwitches().front() << "\n"
                     << "Usage: " << program_invocation_short_name << " [switches]\n" << kSwitches << std::flush;
        return OperatorProtocol::Usage;
    }
    if (commandLine.HasSwitch("version")) {
        // Named as it was started: tarn-server, tarn-desktop.
        frontEnd.Out << program_invocation_short_name << " " << ProgramVersion::Text() << "\n" << std::flush;
        return OperatorProtocol::Done;
    }
    if (commandLine.HasSwitch("autostart")) return SetAutostart(commandLine.SwitchValue("autostart"), frontEnd);
    if (commandLine.HasSwitch("ini")) AppPath::UseSettingsFile(commandLine.SwitchValue("ini"));
    PresetAnswers answers;
    if (commandLine.HasSwitch("answer")) {
        answers.Answer = PresetAnswers::ParseChoice(commandLine.SwitchValue("answer"));
        if (!answers.Answer) {
            frontEnd.Err << frmMain::AppTitle << ": -answer takes yes, no or cancel\n";
            return OperatorProtocol::Usage;
        }
    }
    if (commandLine.HasSwitch("input")) answers.Input = commandLine.SwitchValue("input");
    std::unique_ptr<UiPorts> ports = frontEnd.MakePorts(answers);

    InstanceMarker marker;
    bool first = false;
    try {
        first = marker.IsFirstInstance();
    } catch (const std::system_error& error) {
        ports->MessageBox("Main Sub Error: " + std::to_string(error.code().value()) + " (" + frmMain::AppTitle + ") " +
                              error.what() + " " + std::to_string(errno),
                          MsgButtons::OK, frmMain::AppTitle);
        return 1;
    }
    if (!first) return AskRunningInstance(marker, commandLine, frontEnd, *ports);
    if (commandLine.HasSwitch("status")) {
        marker.ReleaseInstance();
        frontEnd.Err << frmMain::AppTitle << ": no gateway is running\n";
        return OperatorProtocol::NoInstance;
    }
    if (commandLine.HasSwitch("menu")) {
        marker.ReleaseInstance();
        frontEnd.Err << frmMain::AppTitle << ": no running instance to run the menu command \""
                     << commandLine.SwitchValue("menu") << "\" (start tarn-server first)\n";
        return OperatorProtocol::NoInstance;
    }
    return RunGateway(marker, arguments, frontEnd, *ports, backends);
}

}  // namespace tarn
