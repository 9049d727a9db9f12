#include "app/GatewayBuilder.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"
#include "support/ScriptedProcessor.h"
#include "ui/HeadlessPorts.h"

namespace tarn {
namespace {

// A program as main() wires it: its own back end and front end parts, run
// on a folder request dropped before the start.
class GatewayBuilderTest : public ::testing::Test {
protected:
    GatewayBuilderTest() {
        const std::string root = scratch.Path().string();
        scratch.Write("Process/Q.trn", "Order 1\r\n<QBXML><Rq/></QBXML>\r\n");
        std::filesystem::create_directories(scratch / "Response");
        std::filesystem::create_directories(scratch / "run");
        scratch.Write("trn.ini", "[General]\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                                     "/Response\r\nHistPath=" + root + "\r\nStatusPath=" + root +
                                     "\r\n[Quickbooks]\r\nBackend=scripted\r\n"
                                     "[Communication]\r\nType=0\r\nFolder=1\r\nSocket=0\r\n");
    }

    test::ScratchFolder scratch;
    test::ScopedEnv runtime{"XDG_RUNTIME_DIR", (scratch / "run").c_str()};
    test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").c_str()};
    std::ostringstream out, err;
    std::vector<std::string> shown;
};

TEST_F(GatewayBuilderTest, TheProgramsBackEndAndLoopDriverServeTheGateway) {
    auto qb = std::make_shared<ScriptedProcessor>();
    qb->Answer("<QBXML><A>1</A></QBXML>");
    RequestProcessorContext made;
    bool driven = false;
    GatewayBuilder builder(FrontEnd(
        out, err, [&](const PresetAnswers& answers) { return std::make_unique<HeadlessPorts>(err, out, answers); },
        [&](DateTime, const std::string& sText) { shown.push_back(sText); }));
    builder.AddBackend("Scripted", [&](const RequestProcessorContext& context) {
        made = context;
        return qb;
    });
    builder.SetLoopDriver([&](EventLoop& loop, const std::function<bool()>& finished) {
        driven = true;
        EXPECT_TRUE(loop.RunUntil([&] { return scratch.Exists("Response/Q.trn"); },
                                  loop.GetClock().Monotonic() + std::chrono::seconds(20)));
        // The back end may say something in the status list while the gateway runs.
        ASSERT_TRUE(made.AddStatus);
        made.AddStatus("from the back end");
        // The operator ends the gateway.
        raise(SIGTERM);
        FrontEnd::RunLoopUntil(loop, finished);
    });
    EXPECT_EQ(builder.Run({"-ini", scratch / "trn.ini"}), 0) << err.str();
    EXPECT_TRUE(driven);
    EXPECT_EQ(scratch.Read("Response/Q.trn"), "<QBXML>\r\n   <A>1</A>\r\n</QBXML>\r\n");
    // The back end was made with what it needs to live on the gateway's loop.
    EXPECT_NE(made.Loop, nullptr);
    EXPECT_EQ(made.SettingsFile, scratch / "trn.ini");
    EXPECT_NE(std::find(shown.begin(), shown.end(), "from the back end"), shown.end());
    EXPECT_EQ(qb->Count(ScriptedProcessor::Call::ProcessRequest), 1);
}

}  // namespace
}  // namespace tarn
