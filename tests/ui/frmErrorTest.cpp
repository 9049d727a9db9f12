#include <gtest/gtest.h>

#include "support/RecordingPorts.h"
#include "ui/frmError.h"

namespace tarn {
namespace {

class frmErrorTest : public ::testing::Test {
protected:
    test::RecordingPorts ports;
    frmError window{ports, [] { return std::string("Tarn Server:\r\n"); }};
};

TEST_F(frmErrorTest, StartsCaptionedErrorAndShowsWhatTheCallerSets) {
    EXPECT_EQ(window.Caption(), "Error");
    EXPECT_FALSE(window.Visible());
    window.Show("Test Request", "answer");
    EXPECT_TRUE(window.Visible());
    ASSERT_EQ(ports.Windows.size(), 1u);
    EXPECT_EQ(ports.Windows[0].Caption, "Test Request");
    EXPECT_EQ(ports.Windows[0].Text, "answer");
}

TEST_F(frmErrorTest, CopyPutsTextThenReportLinesOnTheClipboardAndLeavesTheText) {
    window.Show("Quickbooks Connection Status:", "Tarn is functioning correctly.");
    window.cmdClipboard_Click();
    EXPECT_EQ(ports.Clipboard, "Tarn is functioning correctly.\r\nTarn Server:\r\n");
    EXPECT_EQ(window.txtError(), "Tarn is functioning correctly.");
}

TEST_F(frmErrorTest, EmptyTextGivesAReportStartingWithCrLf) {
    window.cmdClipboard_Click();
    EXPECT_EQ(ports.Clipboard, "\r\nTarn Server:\r\n");
}

TEST_F(frmErrorTest, OkDiscardsTheWindowSoTheNextUseStartsFresh) {
    window.Show("Log File", "old");
    window.cmdOk_Click();
    EXPECT_FALSE(window.Visible());
    EXPECT_EQ(window.Caption(), "Error");
    EXPECT_EQ(window.txtError(), "");
    window.Show("Test Request", "new");
    EXPECT_EQ(window.Caption(), "Test Request");
}

}  // namespace
}  // namespace tarn
