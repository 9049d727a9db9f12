// The README's tarn-qbsim session, run as shown from the README's folder:
// every command succeeds, the files it shows are the files in the checkout,
// and nothing is left behind in the checkout.
#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace
}  // namespace tarn::test
