#include <gtest/gtest.h>

#include "util/cCommandLine.h"

namespace tarn {
namespace {

const std::string kMark(1, static_cast<char>(254));

struct Case {
    const char* commandLine;
    const char* name;
    bool has;
    std::string value;
    std::string mainArg;
};

class cCommandLineTest : public ::testing::TestWithParam<Case> {};

TEST_P(cCommandLineTest, ParsesSwitchesValuesAndMainArguments) {
    const Case& c = GetParam();
    cCommandLine line;
    line.AddSwitch("ini", true);
    line.AddSwitch("Debug", false);
    line.AddSwitch("commmenu", true);
    line.AddSwitch("debug", true);  // a second registration is ignored
    line.SetCommandLine(c.commandLine);
    EXPECT_EQ(line.CommandLine(), c.commandLine);
    EXPECT_EQ(line.HasSwitch(c.name), c.has);
    EXPECT_EQ(line.SwitchValue(c.name), c.value);
    EXPECT_EQ(line.MainArg(), c.mainArg);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, cCommandLineTest,
    ::testing::Values(
        Case{"-ini \"C:\\My Files\\alt.ini\"", "INI", true, "C:\\My Files\\alt.ini", ""},
        Case{"/DEBUG plain", "debug", true, "", "plain"},
        Case{"-x foo", "x", false, "", "-x" + kMark + "foo"},
        Case{"/x", "x", false, "", "/x"},
        Case{"-ini /etc/tarn/alt.ini", "ini", true, "/etc/tarn/alt.ini", ""},
        Case{"/var/data", "ini", false, "", "/var/data"},
        Case{"- -", "ini", false, "", "-" + kMark + "-"},
        Case{"-x -debug", "debug", true, "", "-x"},
        Case{"", "ini", false, "", ""},
        Case{"-ini a -ini b", "ini", true, "a", ""},
        Case{"-ini a b", "ini", true, "a" + kMark + "b", ""},
        Case{"-ini a -x b", "ini", true, "a" + kMark + "b", "-x"},
        Case{"  m1   -commmenu   false  m2", "commmenu", true, "false" + kMark + "m2", "m1"},
        Case{"\"-ini\" a", "ini", true, "a", ""},
        Case{"-ini \"unclosed value", "ini", true, "unclosed value", ""},
        Case{"-debug", "ini", false, "", ""}));

TEST(cCommandLineLimits, KeepsAtMostFiftyValues) {
    cCommandLine line;
    line.AddSwitch("ini", true);
    std::string text = "-ini";
    std::string expected;
    for (int i = 1; i <= 60; ++i) {
        text += " v" + std::to_string(i);
        if (i <= 50) {
            expected += (i > 1 ? kMark : "") + "v" + std::to_string(i);
        }
    }
    line.SetCommandLine(text);
    EXPECT_EQ(line.SwitchValue("ini"), expected);
}

TEST(cCommandLineArguments, EachArgumentStaysOneTokenAsGiven) {
    struct ArgumentCase {
        std::vector<std::string> arguments;
        std::string value;
    };
    const ArgumentCase cases[] = {
        {{"-ini", "/home/me/My Files/alt.ini", "rest"}, "/home/me/My Files/alt.ini" + kMark + "rest"},
        {{"-ini", "<?xml version=\"1.0\"?>\n<QBXML a=\"b c\">"}, "<?xml version=\"1.0\"?>\n<QBXML a=\"b c\">"},
        {{"-ini", "say \"hi\""}, "say \"hi\""},
        {{"-ini", "", "v"}, "v"},
    };
    for (const ArgumentCase& c : cases) {
        cCommandLine line;
        line.AddSwitch("ini", true);
        line.AddSwitch("debug", false);
        line.SetArguments(c.arguments);
        EXPECT_EQ(line.SwitchValue("ini"), c.value) << c.arguments[1];
        EXPECT_EQ(line.MainArg(), "");
    }
}

TEST(cCommandLineUnknown, ListsSwitchTokensOfNoRegisteredNameAsWritten) {
    struct UnknownCase {
        const char* commandLine;
        std::vector<std::string> unknown;
    };
    const UnknownCase cases[] = {
        {"-ini a.ini -debug", {}},
        {"-x -ini a -Verbose b", {"-x", "-Verbose"}},
        {"--ini a", {"--ini"}},
        {"/x /var/data plain", {}},
        {"-ini a -x", {"-x"}},
        {"", {}},
    };
    for (const UnknownCase& c : cases) {
        cCommandLine line;
        line.AddSwitch("ini", true);
        line.AddSwitch("debug", false);
        line.SetCommandLine(c.commandLine);
        EXPECT_EQ(line.UnknownSwitches(), c.unknown) << c.commandLine;
    }
    // A second parse starts the list afresh.
    cCommandLine line;
    line.SetCommandLine("-x");
    line.SetArguments({"plain"});
    EXPECT_TRUE(line.UnknownSwitches().empty());
}

}  // namespace
}  // namespace tarn
