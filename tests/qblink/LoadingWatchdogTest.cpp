#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <iterator>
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

// The built-in stand-in as back end, told by its [Simulator] settings how
// long a session start takes; the loop runs (and the manual clock moves)
// while it waits, as QuickBooks loading a company file.
class LoadingWatchdogTest : public ::testing::Test {
protected:
    LoadingWatchdogTest() {
        CompanyFile::Create(companyFile, "Acme Ltd", [](CompanyFile&) {});
        folder.Write("response/.keep", "");
        factory.Register(RequestProcessorFactory::DefaultBackend, [this] { return standIn; });
        session.SetEvents(&events);
        watchdog.SetSocketSender([this](int16_t socket, const std::string& text) { sent.emplace_back(socket, text); });
    }

    void Simulator(const std::string& settings) { folder.Write("trn.ini", "[Simulator]\r\n" + settings); }
    int32_t Open() {
        return session.OpenConnectionAndBeginSession(qbxml::AppID, qbxml::AppName, companyFile, 0, errorNo);
    }
    void ServeFolderRequest(const std::string& name) {
        fields.CurrentSocket = 0;
        fields.CurrentResponseFile = folder / ("response/" + name);
    }
    size_t ResponseFiles() const {
        return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(folder / "response"), {})) - 1;
    }

    test::ScratchFolder folder;
    std::string companyFile = folder / "Acme.QBW";
    ManualClock clock;
    EventLoop loop{clock};
    MainFields fields;
    std::shared_ptr<SimRequestProcessor> standIn = std::make_shared<SimRequestProcessor>(loop, folder / "trn.ini");
    RequestProcessorFactory factory;
    qbxml session{factory};
    Timer tmrLoadingFlag{loop, LoadingWatchdog::IntervalMs, false, [this] { watchdog.tmrLoadingFlag_Timer(); }};
    LoadingWatchdog watchdog{fields, session, tmrLoadingFlag};
    WatchdogEvents events{watchdog};
    std::vector<std::pair<int16_t, std::string>> sent;
    int32_t errorNo = 0;
};

TEST_F(LoadingWatchdogTest, SlowStartTellsTheWaitingSocketClientOnce) {
    fields.CurrentSocket = 3;
    Simulator("BeginSessionDelay=30\r\n");
    EXPECT_EQ(Open(), 0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].first, 3);
    EXPECT_EQ(sent[0].second, "ERROR: 99\x1f");
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
}

TEST_F(LoadingWatchdogTest, SlowStartWritesTheNoticeAsTheServedFolderRequestsResponse) {
    folder.Write("process/OTHER.trn", "a later client's request");
    ServeFolderRequest("ORDER17.trn");
    Simulator("BeginSessionDelay=6\r\n");
    EXPECT_EQ(Open(), 0);
    EXPECT_EQ(folder.Read("response/ORDER17.trn"), "ERROR 99\r\nLoading Quickbooks\r\n");
    EXPECT_EQ(ResponseFiles(), 1u);
    EXPECT_TRUE(sent.empty());
}

TEST_F(LoadingWatchdogTest, StartWithinTheIntervalTellsNobody) {
    ServeFolderRequest("ORDER17.trn");
    Simulator("BeginSessionDelay=4\r\n");
    EXPECT_EQ(Open(), 0);
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
    loop.RunFor(seconds(10));
    EXPECT_FALSE(folder.Exists("response/ORDER17.trn"));
}

TEST_F(LoadingWatchdogTest, SlowStartWithNoFolderRequestServedWritesNothing) {
    fields.CurrentSocket = 0;
    Simulator("BeginSessionDelay=6\r\n");
    EXPECT_EQ(Open(), 0);
    EXPECT_TRUE(sent.empty());
    EXPECT_EQ(ResponseFiles(), 0u);
}

TEST_F(LoadingWatchdogTest, AFailedStartFiresLaterButSendsNoStaleNotice) {
    fields.CurrentSocket = 3;
    Simulator("FailOperation=BeginSession\r\nFailNumber=0x80040408\r\n");
    EXPECT_EQ(Open(), 4);
    EXPECT_EQ(errorNo, 1032);
    EXPECT_TRUE(tmrLoadingFlag.Enabled()) << "Loaded never came";
    loop.RunFor(seconds(6));
    EXPECT_FALSE(tmrLoadingFlag.Enabled());
    EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace tarn
