#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>

#include "TarnVersion.h"
#include "support/GatewayProcess.h"

namespace tarn::test {
namespace {

const char* const kMissingSettings = "Tarn Server: Unable to find the trn.ini file needed.\n";

class ShellTest : public ::testing::Test {
protected:
    // A settings file that keeps every folder in the scratch folder and
    // starts no transport.
    std::string WriteSettings(const std::string& general = "History=0\r\n") {
        std::string root = env.scratch.Path().string();
        return env.scratch.Write("trn.ini", "[General]\r\n" + general + "HistPath=" + root + "/History\r\nStatusPath=" +
                                                root + "\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                                                "/Response\r\n[Communication]\r\nFolder=0\r\nSocket=0\r\n");
    }

    std::unique_ptr<GatewayProcess> StartGateway(std::vector<std::string> extra = {}) {
        std::vector<std::string> arguments{"-ini", WriteSettings()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        auto gateway = std::make_unique<GatewayProcess>(env, arguments);
        EXPECT_TRUE(gateway->WaitFor([&] { return env.InstanceListening(); }))
            << gateway->Err();
        return gateway;
    }

    GatewayEnvironment env;
};

TEST_F(ShellTest, AMissingSettingsFileIsReportedAndEndsTheStart) {
    auto result = GatewayProcess::Run(env, {"-ini", env.scratch / "missing.ini"});
    ASSERT_TRUE(result.status);
    EXPECT_NE(*result.status, 0);
    EXPECT_EQ(result.err, kMissingSettings);
    EXPECT_FALSE(env.scratch.Exists("missing.ini"));
    EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));
}

TEST_F(ShellTest, ASettingThatDoesNotConvertIsSaidInAStatusLineAndItsDefaultUsed) {
    std::string root = env.scratch.Path().string();
    std::string settings = env.scratch.Write(
        "trn.ini", "[General]\r\nStatusPath=" + root + "\r\n[Quickbooks]\r\nDisconnectTimeout=five minutes\r\n"
                   "[Communication]\r\nFolder=0\r\nSocket=0\r\n");
    GatewayProcess gateway(env, {"-ini", settings});
    const std::string line =
        "\tSettings: [Quickbooks] DisconnectTimeout=five minutes is not a whole number; the default 300 is used\n";
    EXPECT_TRUE(gateway.WaitFor([&] { return gateway.Out().find(line) != std::string::npos; })) << gateway.Out();
    EXPECT_TRUE(gateway.Running());
    EXPECT_EQ(gateway.Err(), "");
}

// The settings as a Windows editor may save them: the first section must
// still be read (with history on, loading makes the history folder).
TEST_F(ShellTest, SettingsSavedWithAMarkAsUtf16OrWithLoneCrLineEndsAreRead) {
    const std::string root = env.scratch.Path().string();
    const std::string lines[] = {"[General]", "History=1", "HistPath=" + root + "/History", "StatusPath=" + root,
                                 "[Communication]", "Folder=0", "Socket=0"};
    const auto join = [&](const std::string& ending) {
        std::string text;
        for (const std::string& line : lines) text += line + ending;
        return text;
    };
    std::string utf16 = "\xFF\xFE";
    for (char c : join("\r\n")) utf16 += std::string{c, '\0'};
    struct Case {
        const char* form;
        std::string bytes;
    } cases[] = {
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF" + join("\r\n")},
        {"UTF-16", utf16},
        {"lone CR line ends", join("\r")},
    };
    for (const Case& c : cases) {
        std::filesystem::remove_all(env.scratch / "History");
        const std::string settings = env.scratch.Write("trn.ini", c.bytes);
        GatewayProcess gateway(env, {"-ini", settings});
        EXPECT_TRUE(gateway.WaitFor([&] { return env.scratch.Exists("History"); })) << c.form << ": " << gateway.Err();
        EXPECT_TRUE(gateway.Running()) << c.form;
        gateway.Signal(SIGTERM);
        EXPECT_EQ(gateway.Wait(), 0) << c.form;
    }
}

TEST_F(ShellTest, SettingsThatAreNoRegularFileAreRefusedWithAMessageNamingThem) {
    const std::string fifo = env.scratch / "fifo.ini";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& named : {fifo, std::string("/dev/zero")}) {
        auto result = GatewayProcess::Run(env, {"-ini", named});
        ASSERT_TRUE(result.status) << named << " holds the start";
        EXPECT_NE(*result.status, 0);
        EXPECT_NE(result.err.find("The settings file " + named + " is not a regular file."), std::string::npos)
            << result.err;
        EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));
    }
}

TEST_F(ShellTest, ASecondStartRaisesTheFirstAndSaysWhichOneRuns) {
    auto gateway = StartGateway();
    auto second = GatewayProcess::Run(env, {"-ini", env.scratch / "other.ini"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "");
    EXPECT_EQ(second.err, "Tarn Server: already running, pid " + std::to_string(gateway->Pid()) + ", settings " +
                              env.scratch / "trn.ini" + "\n");
    EXPECT_TRUE(gateway->Running());
}

TEST_F(ShellTest, WithoutARuntimeFolderTheMarkersLieInTheHomeFolder) {
    // Not in /tmp, where another user may have made the folder first.
    env.withRuntimeDir = false;
    auto gateway = StartGateway();
    auto second = GatewayProcess::Run(env, {});
    EXPECT_EQ(second.status, 0) << second.err;
    // It found the running gateway through the markers in the home folder.
    EXPECT_EQ(second.err.rfind("Tarn Server: already running, pid " + std::to_string(gateway->Pid()), 0), 0u)
        << second.err;
    EXPECT_TRUE(gateway->Running());
}

TEST_F(ShellTest, TheMenuCommandLogHistoryFlipsTheSettingInTheFile) {
    auto gateway = StartGateway();
    for (const char* expected : {"History=1", "History=0"}) {
        auto command = GatewayProcess::Run(env, {"-menu", "mnuToolsHist"});
        EXPECT_EQ(command.status, 0) << command.err;
        EXPECT_NE(env.scratch.Read("trn.ini").find(expected), std::string::npos) << env.scratch.Read("trn.ini");
    }
}

TEST_F(ShellTest, MenuCommandsTheRunningMenusDoNotOfferAreRefused) {
    auto gateway = StartGateway();
    struct Case {
        const char* name;
        int status;
        const char* says;
    };
    const Case cases[] = {
        {"mnuNoSuchThing", 3, "no menu command named \"mnuNoSuchThing\""},
        {"mnuToolsSep1", 3, "no menu command named"},
        {"mnuToolsSettings", 4, "hidden or disabled"},   // a debug item, started without -debug
        {"mnuFileCloseConnection", 4, "hidden or disabled"},  // greyed: no connection is open
    };
    for (const Case& c : cases) {
        auto command = GatewayProcess::Run(env, {"-menu", c.name});
        EXPECT_EQ(command.status, c.status) << c.name;
        EXPECT_NE(command.err.find(c.says), std::string::npos) << command.err;
    }
    EXPECT_TRUE(gateway->Running());
}

TEST_F(ShellTest, AMenuCommandWithoutARunningInstanceSaysSo) {
    auto command = GatewayProcess::Run(env, {"-menu", "mnuToolsHist"});
    EXPECT_EQ(command.status, 1);
    EXPECT_NE(command.err.find("no running instance"), std::string::npos) << command.err;
}

TEST_F(ShellTest, ALockHeldWithoutAnAnsweringInstanceGivesTheRebootMessage) {
    std::filesystem::create_directories(env.RuntimeDir() + "/tarn");
    chmod((env.RuntimeDir() + "/tarn").c_str(), 0700);
    int lock = open(env.LockPath().c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_EQ(flock(lock, LOCK_EX | LOCK_NB), 0);
    auto second = GatewayProcess::Run(env, {"-ini", WriteSettings()});
    close(lock);
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.err,
              "Tarn Server: Windows is unable to find a previous instance of Tarn Server, but still things there is one "
              "running.  Please Reboot your system\n");
}

TEST_F(ShellTest, SigtermUnloadsInOrderAndFreesTheInstanceMarkers) {
    auto gateway = StartGateway({"-debug"});
    // A request through Tools > Test Request leaves a QuickBooks connection open.
    auto request = GatewayProcess::Run(env, {"-menu", "mnuToolsTest"});
    ASSERT_EQ(request.status, 0) << request.err;
    ASSERT_NE(gateway->Out().find("\tConnection Open\n"), std::string::npos) << gateway->Out();
    gateway->Signal(SIGTERM);
    EXPECT_EQ(gateway->Wait(), 0) << gateway->Err();
    std::string out = gateway->Out();
    EXPECT_EQ(out.substr(out.rfind('\t')), "\tClosing Quickbooks.\n") << out;
    EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));
    auto next = StartGateway();
    EXPECT_TRUE(next->Running());
}

TEST_F(ShellTest, ExitFromASecondStartAnswersAndEndsTheGateway) {
    auto gateway = StartGateway();
    auto command = GatewayProcess::Run(env, {"-menu", "mnuFileExit"});
    EXPECT_EQ(command.status, 0) << command.err;
    EXPECT_EQ(command.err, "");
    EXPECT_EQ(gateway->Wait(), 0);
    EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));
}

TEST_F(ShellTest, AHangUpRereadsTheSettingsFile) {
    auto gateway = StartGateway();
    ASSERT_FALSE(env.scratch.Exists("History"));
    WriteSettings("History=1\r\n");
    gateway->Signal(SIGHUP);
    // With history on, loading makes sure the history folder exists.
    EXPECT_TRUE(gateway->WaitFor([&] { return env.scratch.Exists("History"); }));
    auto command = GatewayProcess::Run(env, {"-menu", "mnuToolsHist"});
    EXPECT_EQ(command.status, 0) << command.err;
    EXPECT_NE(env.scratch.Read("trn.ini").find("History=0"), std::string::npos);
    EXPECT_TRUE(gateway->Running());
}

TEST_F(ShellTest, HelpListsTheSwitches) {
    for (const char* spelling : {"-help", "--help", "-h", "-HELP"}) {
        auto help = GatewayProcess::Run(env, {spelling});
        EXPECT_EQ(help.status, 0) << spelling;
        EXPECT_EQ(help.err, "") << spelling;
        for (const char* name : {"-ini", "-debug", "-commmenu", "-menu", "-answer", "-input", "-version"})
            EXPECT_NE(help.out.find(name), std::string::npos) << spelling << " " << name;
    }
}

TEST_F(ShellTest, AnUnknownSwitchGivesTheUsageAndStartsNoGateway) {
    for (std::vector<std::string> arguments : {std::vector<std::string>{"-ini", WriteSettings(), "-debgu"},
                                               std::vector<std::string>{"--ini", WriteSettings()}}) {
        auto result = GatewayProcess::Run(env, arguments);
        EXPECT_EQ(result.status, 2) << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_EQ(result.err.rfind("Tarn Server: unknown switch " + arguments[arguments[0] == "--ini" ? 0 : 2] + "\n", 0),
                  0u)
            << result.err;
        EXPECT_NE(result.err.find("Usage: tarn-server"), std::string::npos) << result.err;
        EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));
    }
}

TEST_F(ShellTest, AutostartWritesAndRemovesTheDesktopEntryOfTheUser) {
    const std::string entry = env.ConfigDir() + "/autostart/tarn-desktop.desktop";
    auto on = GatewayProcess::Run(env, {"-autostart", "on"});
    EXPECT_EQ(on.status, 0) << on.err;
    EXPECT_EQ(on.out, "Start at log-in: on (" + entry + ")\n");
    const std::string text = ScratchFolder::ReadFile(entry);
    EXPECT_NE(text.find("\nExec=\"" + std::string(TARN_BINARY_DIR) + "/tarn-desktop\"\n"), std::string::npos) << text;
    EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));

    auto off = GatewayProcess::Run(env, {"-autostart", "OFF"});
    EXPECT_EQ(off.status, 0) << off.err;
    EXPECT_FALSE(std::filesystem::exists(entry));

    auto wrong = GatewayProcess::Run(env, {"-autostart", "yes"});
    EXPECT_EQ(wrong.status, 2);
    EXPECT_EQ(wrong.err, "Tarn Server: -autostart takes on or off\n");
}

TEST_F(ShellTest, VersionPrintsTheProgramAndItsVersionAndStartsNothing) {
    auto version = GatewayProcess::Run(env, {"-version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "tarn-server " + std::to_string(TARN_VERSION_MAJOR) + "." + std::to_string(TARN_VERSION_MINOR) +
                               "." + std::to_string(TARN_VERSION_PATCH) + "\n");
    EXPECT_FALSE(std::filesystem::exists(env.SocketPath()));
}

}  // namespace
}  // namespace tarn::test
