#include "qblink/ErrorTexts.h"

#include <set>

#include <gtest/gtest.h>

#include "qblink/qbxml.h"
#include "support/ScriptedProcessor.h"

namespace tarn {
namespace {

constexpr int32_t Signed(uint32_t number) { return static_cast<int32_t>(number); }

std::string Text(int32_t number) { return ErrorTexts::Describe(number, 0, ""); }

TEST(ErrorTexts, EdgeCases) {
    const struct {
        int32_t number;
        int32_t lastErrorNumber;
        const char* lastErrorText;
        std::string expected;
    } cases[] = {
        {-2147220470, 0, "", "QuickBooks company data file is already open and it is different from the one requested."},
        {1024, 0, "", "QuickBooks found an error when parsing the provided XML text stream."},
        {Signed(0x80040401), 0, "", "Could not access QuickBooks (Failure in attempt to connection)."},
        {Signed(0x8004042F), 0, "", "The requested connection type could not be found."},
        {1046, 0, "",
         "If QuickBooks is not running, a call to the 'BeginSession' method must include the name of the QuickBooks "
         "company data file."},
        // Offset numbers without a text of their own, and numbers outside both tables.
        {1034, 0, "", "Error 1034 0 "},
        {1025, 0, "", "Error 1025 0 "},
        {1071, 0, "", "Error 1071 0 "},
        {1023, 0, "", "Error 1023 0 "},
        {0, 0, "", "Error 0 0 "},
        {-1, 0, "", "Error -1 0 "},
        {Signed(0x80040430), 0, "", "Error -2147220432 0 "},
        {Signed(0x800403FF), 0, "", "Error -2147220481 0 "},
        {INT32_MIN, 0, "", "Error -2147483648 0 "},
        {1037, -2147220467, "(QBXMLRP) bad ticket", "Error 1037 -2147220467 (QBXMLRP) bad ticket"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ErrorTexts::Describe(c.number, c.lastErrorNumber, c.lastErrorText), c.expected) << c.number;
    }
}

TEST(ErrorTexts, OffsetNumbersShareTheTextsOfTheirErrorNumbers) {
    EXPECT_EQ(Text(1024), Text(Signed(0x80040400)));
    EXPECT_EQ(Text(1030), Text(Signed(0x80040406)));
    EXPECT_EQ(Text(1050), Text(Signed(0x8004041A)));
    std::string unquoted = Text(1046);
    std::erase(unquoted, '\'');
    EXPECT_EQ(unquoted, Text(Signed(0x80040416)));
    EXPECT_NE(Text(1046), Text(Signed(0x80040416)));
}

TEST(ErrorTexts, EveryQuickBooksErrorNumberHasItsOwnSentence) {
    std::set<std::string> texts;
    for (uint32_t number = 0x80040400; number <= 0x8004042F; ++number) {
        const std::string text = Text(Signed(number));
        EXPECT_NE(text.rfind("Error ", 0), 0u) << std::hex << number;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 48u);
}

TEST(ErrorTexts, FallbackNamesTheSessionsLastFailedRequest) {
    auto qb = std::make_shared<ScriptedProcessor>();
    RequestProcessorFactory factory = ScriptedProcessor::FactoryFor(qb);
    qbxml session(factory);
    int32_t errorNo = 0;
    ASSERT_EQ(session.OpenConnectionAndBeginSession("tarn", "Tarn", "", 0, errorNo), 0);
    EXPECT_EQ(session.ErrorDescription(1037), "Error 1037 0 ");

    qb->FailOnce(ScriptedProcessor::Call::ProcessRequest, 0x8004040D, "QBXMLRP", "The ticket is invalid.");
    std::string out;
    ASSERT_EQ(session.ProcessRequest("<QBXML/>", out), 1037);
    EXPECT_EQ(session.ErrorDescription(1037), "Error 1037 -2147220467 (QBXMLRP) The ticket is invalid.");
}

}  // namespace
}  // namespace tarn
