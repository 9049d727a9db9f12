#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qblink/LoadingWatchdog.h"
#include "qblink/ReplySink.h"
#include "qblink/Request.h"
#include "qblink/qbxml.h"
#include "qblink/qbxmlEvents.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/SimRequestProcessor.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using std::chrono::seconds;

// The session object's Loading and Loaded events wired to the watchdog as the
// main window wires them.
class WatchdogEvents : public qbxmlEvents {
public:
    explicit WatchdogEvents(LoadingWatchdog& watchdog) : watchdog_(watchdog) {}
    void Loading() override { watchdog_.oQBXML_Loading(); }
    void Loaded() override { watchdog_.oQBXML_Loaded(); }

private:
    LoadingWatchdog& watchdog_;
};

// A client as the watchdog reaches it: through the reply sink of its request.
class RecordingSink : public ReplySink {
public:
    void Answer(float, std::string&) override { ++Answers; }
    void LoadingNotice() override { ++Notices; }
    bool ClientPresent() const override { return Present; }

    int Answers = 0;
    int Notices = 0;
    bool Present = true;
};

// The built-in stand-in as back end, told by its [Simulator] settings how
// long a session start takes; the loop runs (and the manual clock moves)
// while it waits, as QuickBooks loading a company file.
class LoadingWatchdogTest : public ::testing::Test {
protected:
    LoadingWatchdogTest() {
        CompanyFile::Create(companyFile, "Acme Ltd", [](CompanyFile&) {});
        factory.Register(RequestProcessorFactory::DefaultBackend, [this] { return standIn; });
        session.SetEvents(&events);
    }

    void Simulator(const std::string& settings) { folder.Write("trn.ini", "[Simulator]\r\n" + settings); }
    int32_t Open() {
        return session.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, companyFile, 0, errorNo);
    }
    // The dispatcher has a request in hand while the session opens.
    void Serve(ReplySink* reply) {
        request.Reply = reply;
        session.SetRequestInHand(&request);
    }

    test::ScratchFolder folder;
    std::string companyFile = folder / "Acme.QBW";
    ManualClock clock;
    EventLoop loop{clock};
    std::shared_ptr<SimRequestProcessor> standIn = std::make_shared<SimRequestProcessor>(loop, folder / "trn.ini");
    RequestProcessorFactory factory;
    qbxml session{factory};
    Timer tmrLoadingFlag{loop, LoadingWatchdog::IntervalMs, false, [this] { watchdog.tmrLoadingFlag_Timer(); }};
    LoadingWatchdog watchdog{session, tmrLoadingFlag};
    WatchdogEvents events{watchdog};
    RecordingSink client;
    Request request{.Text = "<QBXML/>", .Label = "Socket 3", .Socket = 3, .Reply = nullptr};
    int32_t errorNo = 0;
};

TEST_F(LoadingWatchdogTest, SlowStartTellsTheWaitingClientOnce) {
    Serve(&client);
    Simulator("BeginSessionDelay=30\r\n");
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(client.Notices, 1);
    EXPECT_EQ(client.Answers, 0) << "the answer is the dispatcher's";
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
}

TEST_F(LoadingWatchdogTest, StartWithinTheIntervalTellsNobody) {
    Serve(&client);
    Simulator("BeginSessionDelay=4\r\n");
    EXPECT_EQ(Open(), 0);
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
    loop.RunFor(seconds(10));
    EXPECT_EQ(client.Notices, 0);
}

TEST_F(LoadingWatchdogTest, SlowStartWithNobodyWaitingTellsNobody) {
    // No request in hand (the connection test), a request nobody waits for
    // (Test Request), and a client that has gone.
    const struct {
        const char* name;
        bool inHand;
        bool withSink;
        bool present;
    } cases[] = {{"NoRequest", false, true, true}, {"NoSink", true, false, true}, {"ClientGone", true, true, false}};
    for (const auto& c : cases) {
        session.EndSessionAndCloseConnection();
        RecordingSink sink;
        sink.Present = c.present;
        if (c.inHand) Serve(c.withSink ? &sink : nullptr);
        else session.SetRequestInHand(nullptr);
        Simulator("BeginSessionDelay=6\r\n");
        EXPECT_EQ(Open(), 0) << c.name;
        EXPECT_EQ(sink.Notices, 0) << c.name;
    }
}

TEST_F(LoadingWatchdogTest, AFailedStartFiresLaterButSendsNoStaleNotice) {
    Serve(&client);
    Simulator("FailOperation=BeginSession\r\nFailNumber=0x80040408\r\n");
    EXPECT_EQ(Open(), 4);
    EXPECT_EQ(errorNo, 1032);
    EXPECT_TRUE(tmrLoadingFlag.Enabled()) << "Loaded never came";
    loop.RunFor(seconds(6));
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
    EXPECT_EQ(client.Notices, 0);
}

}  // namespace
}  // namespace tarn
