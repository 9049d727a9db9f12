#include "platform/XmlLayout.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/EventLoop.h"
#include "support/ScratchFolder.h"
#include "util/RaisedError.h"

namespace tarn {
namespace {

const std::string FM(1, static_cast<char>(254));

struct LayoutCase {
    const char* name;
    std::string input;
    std::string expected;
};

class FormatXmlTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(FormatXmlTest, LaysOutAsDocumented) {
    ManualClock clock;
    EventLoop loop(clock);
    XmlLayout layout(loop);
    std::string text = GetParam().input;
    layout.FormatXML(text);
    EXPECT_EQ(text, GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FormatXmlTest,
    ::testing::Values(
        LayoutCase{"Response",
                   "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<QBXMLMsgsRs>\r\n"
                   "<HostQueryRs requestID=\"99\" statusCode=\"0\">\r\n<HostRet>\r\n"
                   "<ProductName>QB</ProductName>\r\n<MajorVersion>16</MajorVersion>\r\n"
                   "</HostRet>\r\n</HostQueryRs>\r\n</QBXMLMsgsRs>\r\n</QBXML>\r\n",
                   "<?xml version=\"1.0\" ?>\r\n"
                   "<QBXML>\r\n"
                   "   <QBXMLMsgsRs>\r\n"
                   "      <HostQueryRs requestID=\"99\" statusCode=\"0\">\r\n"
                   "         <HostRet>\r\n"
                   "            <ProductName>QB</ProductName>\r\n"
                   "            <MajorVersion>16</MajorVersion>\r\n"
                   "         </HostRet>\r\n"
                   "      </HostQueryRs>\r\n"
                   "   </QBXMLMsgsRs>\r\n"
                   "</QBXML>\r\n"},
        LayoutCase{"SelfClosingBeforeClose",
                   "<QBXMLMsgsRq onError=\"continueOnError\"><HostQueryRq requestID=\"99\" /></QBXMLMsgsRq>",
                   "<QBXMLMsgsRq onError=\"continueOnError\">\r\n"
                   "   <HostQueryRq requestID=\"99\" />\r\n"
                   "</QBXMLMsgsRq>\r\n"},
        LayoutCase{"SelfClosingAmongElementsKeepsLevel", "<A><B/><C>1</C></A>",
                   "<A>\r\n   <B/>\r\n   <C>1</C>\r\n</A>\r\n"},
        LayoutCase{"Doctype", "<!DOCTYPE QBXML PUBLIC '-//INTUIT//DTD QBXML QBD 1.0//EN' ><QBXML><A>1</A></QBXML>",
                   "<!DOCTYPE QBXML PUBLIC '-//INTUIT//DTD QBXML QBD 1.0//EN' >\r\n<QBXML>\r\n   <A>1</A>\r\n</QBXML>\r\n"},
        LayoutCase{"Empty", "", ""},
        LayoutCase{"OnlyLineBreaks", "\r\n\n", ""},
        LayoutCase{"NoBracket", "plain text", "<plain text\r\n"},
        LayoutCase{"OneElement", "<a>", "<a>\r\n"},
        LayoutCase{"OneSimpleElement", "<A>1</A>", "<A>1</A>\r\n"},
        LayoutCase{"TextBeforeFirstBracketDropped", "junk<A>1</A>", "<A>1</A>\r\n"},
        LayoutCase{"AddedDeclarationIsNotFixed", "<?xml version='1.0' ?>\r\n<A>1</A>",
                   "<?xml version='1.0' ?>\r\n   <A>1</A>\r\n"},
        LayoutCase{"QbxmlInstructionIsNotFixed", "<?qbxml version=\"3.0\"?><QBXML></QBXML>",
                   "<?qbxml version=\"3.0\"?>\r\n   <QBXML></QBXML>\r\n"},
        LayoutCase{"LeafWithAttributesAndValue", "<R><E a=\"1\">v</E></R>",
                   "<R>\r\n   <E a=\"1\">v\r\n</E>\r\n</R>\r\n"},
        LayoutCase{"FieldMarksInValueStay", "<A>x" + FM + "y</A>", "<A>x" + FM + "y</A>\r\n"},
        LayoutCase{"FieldMarksElsewhereBreakLines", "<B>" + FM + "<A>1</A></B>",
                   "<B>\r\n\r\n   <A>1</A>\r\n</B>\r\n"},
        LayoutCase{"LoneLfDropped", "<A>\n<B>1</B>\n</A>", "<A>\r\n   <B>1</B>\r\n</A>\r\n"},
        LayoutCase{"MoreClosesThanOpens", "</A></B>", "</A>\r\n</B>\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// A clock that moves one millisecond each time the monotonic time is read.
class SteppingClock final : public Clock {
public:
    DateTime Now() const override { return DateTime{}; }
    MonoTime Monotonic() const override { return mono_ += std::chrono::milliseconds(1); }

private:
    mutable MonoTime mono_{};
};

TEST(FormatXmlPacing, LetsEventsRunNowAndThenButNotPerPiece) {
    SteppingClock clock;
    EventLoop loop(clock);
    XmlLayout layout(loop);
    int passes = 0;
    std::function<void()> tick = [&] {
        ++passes;
        loop.Post(tick);
    };
    loop.Post(tick);
    std::string text;
    constexpr int kElements = 1000;
    for (int i = 0; i < kElements; ++i) text += "<A>1</A>";
    layout.FormatXML(text);
    EXPECT_GT(passes, 0);
    EXPECT_LT(passes, kElements / 5);
}

TEST(FormatXmlPacing, RunsNoEventsWhileTimeStands) {
    ManualClock clock;
    EventLoop loop(clock);
    XmlLayout layout(loop);
    bool ran = false;
    loop.Post([&] { ran = true; });
    std::string text = "<A><B>1</B><C>2</C></A>";
    layout.FormatXML(text);
    EXPECT_FALSE(ran);
}

class XmlFilesTest : public ::testing::Test {
protected:
    test::ScratchFolder folder;
    ManualClock clock;
    EventLoop loop{clock};
    XmlLayout layout{loop};
};

TEST_F(XmlFilesTest, WriteXmlKeepsLoneCarriageReturns) {
    std::string text = "<?xml version=\"1.0\" ?>\r\n<QBXML>\r\n<A>1</A>\r\n</QBXML>\r\n";
    ASSERT_TRUE(layout.WriteXML(text, folder / "r.trn"));
    EXPECT_EQ(folder.Read("r.trn"),
              "<?xml version=\"1.0\" ?>\r\r\n   <QBXML>\r\r\n      <A>1</A>\r\r\n   </QBXML>\r\r\n");
    EXPECT_EQ(text, "<?xml version=\"1.0\" ?>\r<QBXML>\r<A>1</A>\r</QBXML>\r");
}

TEST_F(XmlFilesTest, WriteXmlReplacesTheWholeFileAndLeavesNoTemporary) {
    folder.Write("r.trn", std::string(5000, 'x'));
    std::string text = "<A>1</A>";
    ASSERT_TRUE(layout.WriteXML(text, folder / "r.trn"));
    EXPECT_EQ(folder.Read("r.trn"), "<A>1</A>\r\n");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), {}), 1);
}

TEST_F(XmlFilesTest, WriteXmlOfEmptyTextMakesEmptyFile) {
    std::string text;
    ASSERT_TRUE(layout.WriteXML(text, folder / "e.trn"));
    EXPECT_EQ(folder.Read("e.trn"), "");
}

TEST_F(XmlFilesTest, WriteXmlIntoMissingFolderWritesNothing) {
    std::string text = "<A>1</A>";
    EXPECT_FALSE(layout.WriteXML(text, folder / "missing/r.trn"));
    EXPECT_FALSE(folder.Exists("missing"));
}

}  // namespace
}  // namespace tarn
