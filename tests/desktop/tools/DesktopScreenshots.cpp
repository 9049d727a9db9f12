// Draws the main window and the about box of tarn-desktop on the X server it
// is started on and saves them as PNG files into the folder it is given
// (scripts/screenshots runs it under Xvfb for the README). The gateway runs
// as a user sees it after scripts/run: on the stand-in back end with a sample
// company file, listening on a real port of loopback (4999 when it is free),
// the folder transport on, and a few requests answered over the socket.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <atomic>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "app/frmMain.h"
#include "desktop/DesktopFrontEnd.h"
#include "desktop/QtAboutBox.h"
#include "desktop/QtLoopDriver.h"
#include "platform/EventLoop.h"
#include "platform/InstanceMarker.h"
#include "platform/ProgramPath.h"
#include "platform/UserSettingsStore.h"
#include "qbsim/QbSimTool.h"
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

// The gateway's port 4999 when nothing listens on it, else a free one.
int FreePort() {
    for (int wanted : {4999, 0}) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<uint16_t>(wanted));
        socklen_t length = sizeof address;
        int port = -1;
        if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
            getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
            port = ntohs(address.sin_port);
        close(fd);
        if (port > 0) return port;
    }
    return 4999;
}

// A MultiValue client's requests over the socket, one after the other;
// true when each was answered.
bool AskGateway(int port, const std::vector<std::string>& requests) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    timeval limit{20, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool answered = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    for (const std::string& request : requests) {
        if (!answered) break;
        const std::string framed = request + '\x1f';
        answered = send(fd, framed.data(), framed.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(framed.size());
        char byte = 0;
        while (answered && byte != '\x1f') answered = recv(fd, &byte, 1, 0) == 1;
    }
    close(fd);
    return answered;
}

const char* const kQuery =
    "<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq onError=\"stopOnError\">"
    "<CustomerQueryRq requestID=\"1\"><FullName>Abercrombie Hardware</FullName></CustomerQueryRq>"
    "</QBXMLMsgsRq></QBXML>";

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
    QTemporaryDir scratch(QDir::tempPath() + "/tarn-XXXXXX");
    const std::string root = scratch.path().toStdString();
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(root + "/config"));
    const std::string company = root + "/Sample.QBW";
    std::ostringstream quiet;
    if (tarn::QbSimTool::Run({"create", "--sample", company}, std::cin, quiet, std::cerr) != 0) return 1;
    const int port = FreePort();
    // The settings scripts/run writes.
    std::ofstream(root + "/trn.ini") << "[General]\r\nHistory=0\r\nHistPath=" << root << "/History\r\nStatusPath=" << root
                                     << "\r\nProcessPath=" << root << "/Process\r\nResponsePath=" << root
                                     << "/Response\r\n[Quickbooks]\r\nFileName=" << company
                                     << "\r\nBackend=simulator\r\n[Communication]\r\nType=0\r\nFolder=1\r\nSocket=1\r\nSocketPort="
                                     << port << "\r\nSocketAddress=127.0.0.1\r\n";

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
            Settle(300);
            std::atomic<bool> done = false, answered = false;
            std::thread client([&] {
                answered = AskGateway(port, {"QUICKBOOKSINFO", kQuery, kQuery});
                done = true;
            });
            for (int waited = 0; !done && waited < 30000; waited += 50) Settle(50);
            client.join();
            if (!answered) std::cerr << "the gateway did not answer on port " << port << "\n";
            Settle(300);
            saved = Save(*desktop.MainWindow(), out + "/main-window.png");

            tarn::UserSettingsStore store = tarn::UserSettingsStore::ForApplication("Tarn");
            tarn::frmAbout model(
                form.Ports(), store, [](const std::vector<std::string>&) { return false; },
                [](const std::string& sName) { return tarn::ProgramPath::Find(sName); }, tarn::frmMain::AppTitle,
                form.Products().QuickbookProductInfo(),
                // As the packaged program shows it.
                "file:///usr/share/doc/tarn-server/README.md");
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
