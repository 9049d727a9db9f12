// The gateway with its window: the main window, the notification-area icon
// and the dialogs drawn with Qt 6, the built-in QuickBooks stand-in, the Web
// Connector link and QuickBooks Online as its back ends; status lines still
// on standard output.
#include <signal.h>

#include <QApplication>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/GatewayBuilder.h"
#include "desktop/DesktopFrontEnd.h"
#include "qbo/QboBackend.h"
#include "qbsim/StandInBackend.h"
#include "webconnector/WebConnectorBackend.h"

namespace {

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

// Switches answered without a window: the version and the list of switches.
bool NeedsNoWindow(const std::vector<std::string>& arguments) {
    return arguments.size() == 1 &&
           (arguments[0] == "-version" || arguments[0] == "-help" || arguments[0] == "--help" || arguments[0] == "-h");
}

}  // namespace

#if defined(__SANITIZE_ADDRESS__)
// Under LeakSanitizer: what the system's D-Bus and font libraries keep until
// the process ends is theirs, not a leak of the gateway's.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
#endif

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (!HasDisplay() && NeedsNoWindow(arguments)) return tarn::GatewayBuilder(tarn::FrontEnd::Headless()).Run(arguments);
    if (!HasDisplay()) {
        std::cerr << "tarn-desktop: there is no display ($DISPLAY, $WAYLAND_DISPLAY) to show the window on; "
                     "start tarn-server to run the gateway without a window\n";
        return 1;
    }
    // The gateway takes its shutdown signals on its loop's thread. Qt starts
    // threads of its own as it comes up (the X connection's reader): they
    // must not take those signals, whose default would end the process.
    sigset_t shutdownSignals, previous;
    sigemptyset(&shutdownSignals);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) sigaddset(&shutdownSignals, signal);
    pthread_sigmask(SIG_BLOCK, &shutdownSignals, &previous);
    QApplication application(argc, argv);
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The window hides to the notification area: only File > Exit ends it.
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tarn::DesktopFrontEnd::AppIcon());
    tarn::DesktopFrontEnd desktop;
    tarn::GatewayBuilder builder(desktop.Front());
    builder.AddBackend(tarn::RequestProcessorFactory::DefaultBackend, tarn::StandInBackend::Creator());
    builder.AddBackend(tarn::WebConnectorBackend::Name, tarn::WebConnectorBackend::Creator());
    builder.AddBackend(tarn::QboBackend::Name, tarn::QboBackend::Creator());
    return builder.Run(arguments);
}
