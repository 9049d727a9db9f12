// Draws the main window and the about box of tarn-desktop on the X server it
// is started on and saves them as PNG files into the folder it is given
// (scripts/screenshots runs it under Xvfb for the README). The gateway runs
// on the stand-in back end with settings in a scratch folder.
#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <fstream>
#include <iostream>

#include "app/frmMain.h"
#include "desktop/DesktopFrontEnd.h"
#include "desktop/QtAboutBox.h"
#include "desktop/QtLoopDriver.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "platform/ProgramPath.h"
#include "platform/UserSettingsStore.h"
#include "qbsim/StandInBackend.h"
#include "ui/frmAbout.h"

namespace {

void Settle(int ms) {
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(ms);
    while (wake.isActive()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

bool Save(QWidget& widget, const QString& file) {
    if (widget.grab().save(file)) return true;
    std::cerr << "cannot write " << file.toStdString() << "\n";
    return false;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(tarn::DesktopFrontEnd::AppIcon());
    if (argc < 2) {
        std::cerr << "usage: desktop_screenshots FOLDER\n";
        return 2;
    }
    const QString out = QDir(argv[1]).absolutePath();
    QTemporaryDir scratch;
    const std::string root = scratch.path().toStdString();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
    std::ofstream(root + "/trn.ini") << "[General]\r\nHistPath=" << root << "/History\r\nStatusPath=" << root
                                     << "\r\nProcessPath=" << root << "/Process\r\nResponsePath=" << root
                                     << "/Response\r\n[Communication]\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\n";

    tarn::EventLoop loop;
    tarn::InstanceMarker marker(root + "/run");
    tarn::DesktopFrontEnd desktop;
    desktop.TrayAvailable = [] { return true; };
    std::unique_ptr<tarn::UiPorts> ports = desktop.Front().MakePorts({});
    if (!marker.IsFirstInstance()) return 1;
    bool saved = false;
    {
        tarn::RequestProcessorFactory backends;
        backends.Register(tarn::RequestProcessorFactory::DefaultBackend, tarn::StandInBackend::Creator());
        tarn::frmMain form(loop, *ports, marker, {"-ini", root + "/trn.ini"}, backends);
        form.SetSysTrayMaker(desktop.Front().MakeSysTray);
        desktop.Attach(form);
        if (form.Form_Load()) {
            tarn::QtLoopDriver driver(loop, [] {});
            Settle(500);
            saved = Save(*desktop.MainWindow(), out + "/main-window.png");

            tarn::UserSettingsStore store = tarn::UserSettingsStore::ForApplication("Tarn");
            tarn::frmAbout model(
                form.Ports(), store, [](const std::vector<std::string>&) { return false; },
                [](const std::string& sName) { return tarn::ProgramPath::Find(sName); }, tarn::frmMain::AppTitle,
                form.Products().QuickbookProductInfo(), tarn::DesktopFrontEnd::DocumentationAddress());
            tarn::QtAboutBox about(desktop.MainWindow(), model, tarn::DesktopFrontEnd::AppIcon());
            about.show();
            Settle(300);
            saved = Save(about, out + "/about-box.png") && saved;
            about.hide();
        }
        form.Unload(tarn::UnloadMode::FormCode);
        desktop.Detach();
    }
    return saved ? 0 : 1;
}
