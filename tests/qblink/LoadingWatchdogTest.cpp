#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/MainFields.h"
#include "platform/Clock.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qblink/LoadingWatchdog.h"
#include "qblink/qbxml.h"
#include "qblink/qbxmlEvents.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"

namespace tarn {
namespace {

using Call = ScriptedProcessor::Call;
using std::chrono::milliseconds;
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

// A back end whose session start takes `beginDelay` of clock time, during
// which the loop runs, as QuickBooks loading a company file.
class LoadingWatchdogTest : public ::testing::Test {
protected:
    LoadingWatchdogTest() {
        session.SetEvents(&events);
        watchdog.SetSocketSender([this](int16_t socket, const std::string& text) { sent.emplace_back(socket, text); });
        qb->OnCall = [this](Call call) {
            if (call == Call::BeginSession) loop.RunFor(beginDelay);
        };
    }

    int32_t Open() {
        int32_t errorNo = 0;
        return session.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, "/srv/qb/Acme.QBW", 0, errorNo);
    }
    void ServeFolderRequest(const std::string& name) {
        fields.CurrentSocket = 0;
        fields.CurrentResponseFile = folder / ("response/" + name);
    }

    test::ScratchFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    MainFields fields;
    std::shared_ptr<ScriptedProcessor> qb = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
    qbxml session{factory};
    Timer tmrLoadingFlag{loop, LoadingWatchdog::IntervalMs, false, [this] { watchdog.tmrLoadingFlag_Timer(); }};
    LoadingWatchdog watchdog{fields, session, tmrLoadingFlag};
    WatchdogEvents events{watchdog};
    milliseconds beginDelay{0};
    std::vector<std::pair<int16_t, std::string>> sent;
};

TEST_F(LoadingWatchdogTest, SlowStartTellsTheWaitingSocketClientOnce) {
    fields.CurrentSocket = 3;
    beginDelay = seconds(30);
    EXPECT_EQ(Open(), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 3);
    EXPECT_EQ(sent[0].second, "ERROR: 99\x1f");
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
}

TEST_F(LoadingWatchdogTest, SlowStartWritesTheNoticeAsTheServedFolderRequestsResponse) {
    folder.Write("response/.keep", "");
    folder.Write("process/OTHER.trn", "a later client's request");
    ServeFolderRequest("ORDER17.trn");
    beginDelay = seconds(6);
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(folder.Read("response/ORDER17.trn"), "ERROR 99\r\nLoading Quickbooks\r\n");
    EXPECT_FALSE(folder.Exists("response/OTHER.trn"));
    EXPECT_TRUE(sent.empty());
}

TEST_F(LoadingWatchdogTest, StartWithinTheIntervalTellsNobody) {
    folder.Write("response/.keep", "");
    ServeFolderRequest("ORDER17.trn");
    beginDelay = milliseconds(4999);
    EXPECT_EQ(Open(), 0);
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
    loop.RunFor(seconds(10));
    EXPECT_FALSE(folder.Exists("response/ORDER17.trn"));
}

TEST_F(LoadingWatchdogTest, SlowStartWithNoFolderRequestServedWritesNothing) {
    folder.Write("response/.keep", "");
    fields.CurrentSocket = 0;
    beginDelay = seconds(6);
    EXPECT_EQ(Open(), 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder / "response"), {}), 1);
}

TEST_F(LoadingWatchdogTest, AFailedStartFiresLaterButSendsNoStaleNotice) {
    fields.CurrentSocket = 3;
    qb->FailOnce(Call::BeginSession, 0x80040408);
    EXPECT_EQ(Open(), 4);
    EXPECT_TRUE(tmrLoadingFlag.Enabled()) << "Loaded never came";
    loop.RunFor(seconds(6));
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace tarn
