#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QMessageBox>

#include "desktop/DesktopFixture.h"
#include "net/CSocketServer.h"
#include "support/ListeningPort.h"

namespace tarn {
namespace {

constexpr char EM = '\x1f';

// A client of the socket transport that never blocks the thread it shares
// with the gateway and Qt.
class SocketClient {
public:
    explicit SocketClient(int port) : fd_(test::ConnectLoopback(port)) {}
    ~SocketClient() {
        if (fd_ >= 0) close(fd_);
    }
    bool Connected() const { return fd_ >= 0; }
    void Send(const std::string& text) { EXPECT_EQ(send(fd_, text.data(), text.size(), 0), ssize_t(text.size())); }
    // Reads what has arrived; true once a whole reply (ended by byte 31) is in.
    bool ReplyComplete() {
        pollfd ready{fd_, POLLIN, 0};
        while (::poll(&ready, 1, 0) == 1) {
            char buffer[4096];
            ssize_t got = recv(fd_, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            received_.append(buffer, size_t(got));
        }
        return !received_.empty() && received_.back() == EM;
    }
    const std::string& Received() const { return received_; }

private:
    int fd_ = -1;
    std::string received_;
};

class QtLoopDriverTest : public test::DesktopFixture {
protected:
    void LoadWithSocket() {
        WriteSettings("Folder=0\r\nSocket=1\r\nSocketPort=0\r\nSocketAddress=127.0.0.1\r\n");
        Load();
        ASSERT_TRUE(form->oSocketServer);
    }
};

TEST_F(QtLoopDriverTest, ASocketRequestIsAnsweredWhileAModalMessageBoxIsOpen) {
    LoadWithSocket();
    SocketClient client(form->oSocketServer->ServerPort());
    ASSERT_TRUE(client.Connected());
    bool sent = false, answeredWhileOpen = false, boxDone = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box == nullptr) return;
        if (!sent) {
            client.Send(std::string("<QBXML><QBXMLMsgsRq/></QBXML>") + EM);
            sent = true;
        } else if (client.ReplyComplete()) {
            answeredWhileOpen = true;
            box->accept();
        }
    });
    watch.start(10);
    QTimer::singleShot(0, [&] {
        form->Ports().MessageBox("Waiting for the operator", MsgButtons::OK, frmMain::AppTitle);
        boxDone = true;
    });
    QTimer::singleShot(15000, [] {
        if (QWidget* stuck = QApplication::activeModalWidget()) stuck->close();
    });
    ASSERT_TRUE(Spin([&] { return boxDone; }));
    EXPECT_TRUE(answeredWhileOpen);
    EXPECT_NE(client.Received().find("<QBXML>"), std::string::npos);
}

TEST_F(QtLoopDriverTest, TheWindowTakesClicksWhileASlowSessionStartWaits) {
    Load();
    bool inSessionStart = false, clickedDuringStart = false, answered = false;
    qb->OnCall = [&](ScriptedProcessor::Call call) {
        if (call != ScriptedProcessor::Call::BeginSession) return;
        // QuickBooks loading its company file: the gateway waits, serving events.
        inSessionStart = true;
        loop.RunFor(std::chrono::milliseconds(1500));
        inSessionStart = false;
    };
    QAction* history = Action(form->Menus.mnuToolsHist);
    QTimer::singleShot(0, [&] {
        std::string in = "<QBXML><QBXMLMsgsRq/></QBXML>", out;
        form->ProcessRequest(in, out);
        answered = true;
    });
    QTimer::singleShot(300, [&] {
        history->trigger();
        clickedDuringStart = inSessionStart;
    });
    ASSERT_TRUE(Spin([&] { return answered; }));
    EXPECT_TRUE(clickedDuringStart);
    EXPECT_TRUE(form->Fields.History) << "the click ran its menu command";
    EXPECT_TRUE(history->isChecked());
}

TEST_F(QtLoopDriverTest, AnIdleGatewayLetsQtSleep) {
    Load();
    // With no QuickBooks connection open nothing of the gateway falls due:
    // a second of idleness takes a handful of steps at most, not a spin.
    QCoreApplication::processEvents();
    const int before = driver->Steps();
    QElapsedTimer clock;
    clock.start();
    Spin([&] { return clock.elapsed() > 1000; }, std::chrono::seconds(5));
    EXPECT_LT(driver->Steps() - before, 10);
}

TEST_F(QtLoopDriverTest, TheGatewayLoopToldToQuitEndsQtsLoop) {
    Load();
    driver.reset();
    int quits = 0;
    driver = std::make_unique<QtLoopDriver>(loop, [&] { ++quits; });
    QTimer::singleShot(0, [&] { form->mnuFileExit_Click(); });
    ASSERT_TRUE(Spin([&] { return quits > 0; }, std::chrono::seconds(10)));
    EXPECT_TRUE(form->Unloaded());
    QCoreApplication::processEvents();
    EXPECT_EQ(quits, 1);
}

}  // namespace
}  // namespace tarn
