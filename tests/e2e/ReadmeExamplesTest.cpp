// The README's sessions, run as shown from the README's folder: the first
// run (start the demo, talk to it, stop it) and the tarn-qbsim session. Every
// command succeeds, the files shown are the files in the checkout, and
// nothing is left behind in the checkout.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "support/ScratchFolder.h"

namespace tarn::test {
namespace {

const std::string kRoot = TARN_SOURCE_DIR;
const std::string kDemo = "/tmp/tarn-demo";

struct Command {
    std::string line;    // after "$ "
    std::string shown;   // the output shown below it
};

// The commands of the README's indented sessions that use tarn-qbsim's demo
// folder, with the output shown for each.
std::vector<Command> DemoSession() {
    std::istringstream readme(ScratchFolder::ReadFile(kRoot + "/README.md"));
    std::vector<Command> commands;
    bool inSession = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("    $ ")) {
            inSession = line.find(kDemo) != std::string::npos || line.find("docs/examples/") != std::string::npos;
            if (inSession) commands.push_back({line.substr(6), ""});
        } else if (inSession && (line.starts_with("    ") || line.empty())) {
            commands.back().shown += (line.empty() ? "" : line.substr(4)) + "\n";
        } else {
            inSession = false;
        }
    }
    for (Command& command : commands) {
        while (command.shown.ends_with("\n\n")) command.shown.pop_back();
    }
    return commands;
}

// Without what differs from run to run: identifiers, edit sequences and times.
std::string Masked(const std::string& text) {
    static const std::regex varying(R"(\b[0-9A-F]{8}-[0-9]+\b|<EditSequence>[0-9]+<|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]+[+-][0-9]{2}:[0-9]{2})");
    return std::regex_replace(text, varying, "#");
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) text.replace(at, from.size(), to);
    return text;
}

// Runs `command` in the checkout; its exit status and standard output.
std::pair<int, std::string> Shell(const std::string& command) {
    std::string out;
    int status = -1;
    if (FILE* pipe = popen(("cd '" + kRoot + "' && " + command).c_str(), "r")) {
        char buffer[4096];
        for (size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, got);
        status = pclose(pipe);
    }
    return {status, out};
}

TEST(ReadmeExamples, TheStandInSessionRunsAsShownAndLeavesTheCheckoutAlone) {
    ScratchFolder scratch;
    const std::vector<Command> session = DemoSession();
    ASSERT_GE(session.size(), 7u);
    const std::string before = Shell("git status --porcelain --untracked-files=all 2>/dev/null").second;
    for (const Command& command : session) {
        // The demo folder is the test's own; the build folder the one tested.
        const std::string line = Replaced(Replaced(command.line, kDemo, scratch.Path().string()), "build/",
                                          std::string(TARN_BINARY_DIR) + "/");
        auto [status, out] = Shell(line);
        EXPECT_EQ(status, 0) << command.line;
        out = Replaced(Replaced(out, "\r\n", "\n"), scratch.Path().string(), kDemo);
        EXPECT_EQ(Masked(out), Masked(command.shown)) << command.line;
    }
    EXPECT_EQ(Shell("git status --porcelain --untracked-files=all 2>/dev/null").second, before);
}

// The commands of the README's "The first run": every indented line of it.
std::vector<std::string> FirstRunCommands() {
    std::istringstream readme(ScratchFolder::ReadFile(kRoot + "/README.md"));
    std::vector<std::string> commands;
    bool inSection = false;
    for (std::string line; std::getline(readme, line);) {
        if (line.starts_with("#")) inSection = line == "### The first run";
        if (inSection && line.starts_with("    ")) commands.push_back(line.substr(4));
    }
    return commands;
}

// The first run as a newcomer makes it: scripts/run starts the demo (in the
// background here, its own shell in the README), each further command runs
// once the gateway answers -status, and the last one stops it. It runs in a
// network namespace of its own, where the demo's port 4999 is free, with its
// data, runtime and configuration folders in the test's scratch folder and
// the programs of the build tested.
TEST(ReadmeExamples, TheFirstRunRunsAsShownMakesItsFoldersAndStops) {
    if (std::system("unshare -rn true 2>/dev/null") != 0) GTEST_SKIP() << "no user and network namespaces here";
    ScratchFolder scratch;
    const std::vector<std::string> commands = FirstRunCommands();
    ASSERT_GE(commands.size(), 4u);
    ASSERT_EQ(commands.front(), "scripts/run");
    const std::string binary = std::string(TARN_BINARY_DIR) + "/";
    const std::string data = scratch / "data";
    std::filesystem::create_directories(scratch / "runtime");
    std::filesystem::permissions(scratch / "runtime", std::filesystem::perms::owner_all);
    std::string script = "set -u\nip link set lo up || exit 90\nexport TARN_DATA='" + data + "' TARN_BUILD='" + binary +
                         "' XDG_RUNTIME_DIR='" + (scratch / "runtime") + "' XDG_CONFIG_HOME='" + (scratch / "config") +
                         "' HOME='" + scratch.Path().string() + "' TZ=UTC\ncd '" + kRoot + "'\n" + commands.front() +
                         " >'" + (scratch / "out0") + "' 2>&1 &\nfirst=$!\n"
                         "for i in $(seq 600); do '" + binary + "tarn-server' -status >/dev/null 2>&1 && break; sleep 0.05; done\n";
    for (size_t i = 1; i < commands.size(); ++i) {
        const std::string out = scratch / ("out" + std::to_string(i));
        script += Replaced(commands[i], "build/", binary) + " >'" + out + "' 2>&1; echo $? >'" + out + ".status'\n";
    }
    script += "wait $first; echo $? >'" + (scratch / "out0") + ".status'\n";
    scratch.Write("first-run.sh", script);
    const std::string before = Shell("git status --porcelain --untracked-files=all 2>/dev/null").second;
    ASSERT_EQ(Shell("timeout 120 unshare -rn bash '" + (scratch / "first-run.sh") + "'").first, 0);
    for (size_t i = 0; i < commands.size(); ++i) {
        const std::string out = "out" + std::to_string(i);
        EXPECT_EQ(scratch.Read(out + ".status"), "0\n") << commands[i] << ":\n" << scratch.Read(out);
    }
    EXPECT_NE(scratch.Read("out1").find("<HostQueryRs"), std::string::npos) << scratch.Read("out1");
    EXPECT_NE(scratch.Read("out2").find("socket: listening on 127.0.0.1 port 4999"), std::string::npos)
        << scratch.Read("out2");
    // What the README says the first run makes, and no history folder yet.
    for (const char* made : {"trn.ini", "Sample.QBW", "Process", "Response", "status.txt"})
        EXPECT_TRUE(std::filesystem::exists(data + "/" + made)) << made;
    EXPECT_FALSE(std::filesystem::exists(data + "/History"));
    EXPECT_EQ(Shell("git status --porcelain --untracked-files=all 2>/dev/null").second, before);
}

}  // namespace
}  // namespace tarn::test
