#include <gtest/gtest.h>

#include <sstream>

#include "ui/HeadlessPorts.h"

namespace tarn {
namespace {

using Choice = PresetAnswers::Choice;

TEST(HeadlessPortsTest, APresetAnswerMapsOntoTheButtonsTheBoxHas) {
    struct Case {
        std::optional<Choice> preset;
        MsgButtons buttons;
        MsgAnswer answer;
    };
    const Case cases[] = {
        {std::nullopt, MsgButtons::OK, MsgAnswer::OK},
        {std::nullopt, MsgButtons::OKCancel, MsgAnswer::OK},
        {std::nullopt, MsgButtons::YesNo, MsgAnswer::Yes},
        {std::nullopt, MsgButtons::YesNoCancel, MsgAnswer::Yes},
        {Choice::Yes, MsgButtons::OKCancel, MsgAnswer::OK},
        {Choice::No, MsgButtons::YesNo, MsgAnswer::No},
        {Choice::No, MsgButtons::OKCancel, MsgAnswer::Cancel},
        {Choice::No, MsgButtons::OK, MsgAnswer::OK},
        {Choice::Cancel, MsgButtons::YesNoCancel, MsgAnswer::Cancel},
        {Choice::Cancel, MsgButtons::YesNo, MsgAnswer::No},
        {Choice::Cancel, MsgButtons::OK, MsgAnswer::OK},
    };
    for (const Case& c : cases) {
        PresetAnswers answers;
        answers.Answer = c.preset;
        EXPECT_EQ(answers.AnswerFor(c.buttons), c.answer) << static_cast<int>(c.buttons);
    }
}

TEST(HeadlessPortsTest, ChoicesAreReadInAnyCapitals) {
    EXPECT_EQ(PresetAnswers::ParseChoice("YES"), Choice::Yes);
    EXPECT_EQ(PresetAnswers::ParseChoice("No"), Choice::No);
    EXPECT_EQ(PresetAnswers::ParseChoice("cancel"), Choice::Cancel);
    EXPECT_EQ(PresetAnswers::ParseChoice("ok"), std::nullopt);
    EXPECT_EQ(PresetAnswers::ParseChoice(""), std::nullopt);
}

TEST(HeadlessPortsTest, BoxesGoToTheMessageStreamAndWindowsToTheTextStream) {
    std::ostringstream messages, texts;
    HeadlessPorts ports(messages, texts);
    EXPECT_EQ(ports.MessageBox("Tarn is functioning correctly.", MsgButtons::YesNo, "Tarn Server"), MsgAnswer::Yes);
    ports.ShowTextWindow("Log File", "line 1\r\nline 2");
    EXPECT_EQ(messages.str(), "Tarn Server: Tarn is functioning correctly.\n");
    EXPECT_EQ(texts.str(), "Log File:\nline 1\r\nline 2\n");
}

TEST(HeadlessPortsTest, PromptsTakeThePresetInputElseTheirDefault) {
    std::ostringstream messages, texts;
    HeadlessPorts plain(messages, texts);
    EXPECT_EQ(plain.InputBox("Request", "", "QUICKBOOKSINFO"), "QUICKBOOKSINFO");
    EXPECT_EQ(plain.OpenFileDialog("Open", "*.QBW", "/"), std::nullopt);
    PresetAnswers answers;
    answers.Input = "/srv/Company.qbw";
    HeadlessPorts preset(messages, texts, answers);
    EXPECT_EQ(preset.InputBox("Request", "", "QUICKBOOKSINFO"), "/srv/Company.qbw");
    EXPECT_EQ(preset.OpenFileDialog("Open", "*.QBW", "/"), "/srv/Company.qbw");
    EXPECT_EQ(messages.str(), "");
}

TEST(HeadlessPortsTest, AFileDialogGivesAFullNameFromTheOperatorsWorkingFolder) {
    struct Case {
        std::string input;
        std::string folder;
        std::string chosen;
    };
    const Case cases[] = {
        {"Sample.QBW", "/home/me/books", "/home/me/books/Sample.QBW"},
        {"../Other.QBW", "/home/me/books", "/home/me/Other.QBW"},
        {"/srv/Company.qbw", "/home/me", "/srv/Company.qbw"},
        {"", "/home/me", ""},
    };
    std::ostringstream messages, texts;
    for (const Case& c : cases) {
        PresetAnswers answers;
        answers.Input = c.input;
        answers.Folder = c.folder;
        HeadlessPorts ports(messages, texts, answers);
        EXPECT_EQ(ports.OpenFileDialog("Open", "*.QBW", "/"), c.chosen) << c.input;
        EXPECT_EQ(ports.InputBox("Request", "", "QUICKBOOKSINFO"), c.input) << "an input box keeps the text";
    }
}

}  // namespace
}  // namespace tarn
