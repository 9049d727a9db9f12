#include "ui/frmSysTray.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarn {
namespace {

// A notification area that records what the icon window passes to it.
class RecordingShell : public SysTrayShell {
public:
    bool Available() const override { return true; }
    void Notify(Operation operation, const Record& record) override {
        static const char* const names[] = {"add", "modify", "delete"};
        Calls.push_back(std::string(names[static_cast<int>(operation)]) + " " + std::to_string(record.Flags));
        Last = record;
    }
    void PopupMenu(const std::vector<SysTrayMenuItem>& items, int defaultIndex) override {
        std::string shown;
        for (size_t i = 0; i < items.size(); ++i)
            shown += (static_cast<int>(i) == defaultIndex ? "*" : "") + items[i].Caption + "|";
        Popups.push_back(shown);
    }
    std::vector<std::string> Calls;
    std::vector<std::string> Popups;
    Record Last;
};

class RecordingOwner : public frmSysTrayEvents {
public:
    void SysTrayMouseDown(int iButton) override { Events.push_back("down " + std::to_string(iButton)); }
    void SysTrayMouseUp(int iButton) override { Events.push_back("up " + std::to_string(iButton)); }
    void SysTrayMouseMove() override { Events.push_back("move"); }
    void SysTrayDoubleClick(int iButton) override { Events.push_back("double " + std::to_string(iButton)); }
    void MenuClick(int iIndex, const std::string& sKey) override {
        Events.push_back("menu " + std::to_string(iIndex) + " " + sKey);
    }
    std::vector<std::string> Events;
};

class frmSysTrayTest : public ::testing::Test {
protected:
    // The icon as the main window sets it up at start.
    void SetUpAsTheMainWindowDoes() {
        tray.AddMenuItem("&Open", "open", true, true);
        tray.AddMenuItem("-", "", false, true);
        tray.AddMenuItem("&Close", "close", false, true);
        tray.SetToolTip("Tarn Server - MultiValue QuickBooks Gateway");
        tray.ShowIcon();
    }

    RecordingShell shell;
    RecordingOwner owner;
    frmSysTray tray{shell, owner};
};

TEST_F(frmSysTrayTest, TheStartMenuShowsOpenBoldAndCloseRaisesItsIndexAndKey) {
    SetUpAsTheMainWindowDoes();
    tray.ShowMenu();
    EXPECT_EQ(shell.Popups, std::vector<std::string>{"*&Open|-|&Close|"});
    tray.MenuChosen(2);
    EXPECT_EQ(owner.Events, std::vector<std::string>{"menu 2 close"});
    EXPECT_EQ(shell.Calls, std::vector<std::string>{"add 7"}) << "the tooltip set before the icon shows is not sent";
    EXPECT_EQ(shell.Last.ToolTip, "Tarn Server - MultiValue QuickBooks Gateway");
}

TEST_F(frmSysTrayTest, ATooltipOfSeventyCharactersShowsItsFirstSixtyThree) {
    tray.ShowIcon();
    std::string seventy(70, 'x');
    for (size_t i = 0; i < seventy.size(); ++i) seventy[i] = static_cast<char>('a' + i % 26);
    tray.SetToolTip(seventy);
    EXPECT_EQ(tray.ToolTip(), seventy.substr(0, 63));
    EXPECT_EQ(shell.Last.ToolTip, seventy.substr(0, 63));
    EXPECT_EQ(shell.Calls.back(), "modify 4");
}

TEST_F(frmSysTrayTest, ShowIconTwiceAddsOnceAndAfterHideIconItIsAddedAgain) {
    tray.ShowIcon();
    tray.ShowIcon();
    tray.HideIcon();
    tray.HideIcon();
    EXPECT_FALSE(tray.Added());
    tray.ShowIcon();
    EXPECT_EQ(shell.Calls, (std::vector<std::string>{"add 7", "delete 7", "add 7"}));
    EXPECT_TRUE(tray.Shown());
}

TEST_F(frmSysTrayTest, TheCurrentIconHandleDoesNotReachTheShellAndANewOneDoesWhileShown) {
    tray.SetIconHandle(5);  // not shown: kept only
    tray.ShowIcon();
    tray.SetIconHandle(5);
    tray.SetIconHandle(6);
    EXPECT_EQ(shell.Calls, (std::vector<std::string>{"add 7", "modify 2"}));
    EXPECT_EQ(shell.Last.IconHandle, 6);
}

TEST_F(frmSysTrayTest, MouseMessagesBecomeTheOwnersEvents) {
    const struct {
        bool menuOnRightClick;
        int message;
        std::vector<std::string> events;
        size_t popups;
    } cases[] = {
        {true, frmSysTray::MouseMove, {"move"}, 0},
        {true, frmSysTray::LeftButtonDown, {}, 0},
        {true, frmSysTray::LeftButtonUp, {"down 1"}, 0},
        {true, frmSysTray::LeftDoubleClick, {"double 1"}, 0},
        {true, frmSysTray::RightButtonDown, {}, 1},
        {false, frmSysTray::RightButtonDown, {"down 2"}, 0},
        {true, frmSysTray::RightButtonUp, {"up 2"}, 0},
        {true, frmSysTray::RightDoubleClick, {"double 2"}, 0},
        {true, 519, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        owner.Events.clear();
        shell.Popups.clear();
        tray.ShowMenuOnRightClick = c.menuOnRightClick;
        tray.MouseMessage(c.message);
        EXPECT_EQ(owner.Events, c.events);
        EXPECT_EQ(shell.Popups.size(), c.popups);
    }
}

TEST_F(frmSysTrayTest, RemovingIndexOneMovesTheThirdItemUpWithItsKeyAndState) {
    tray.AddMenuItem("One", "1", false, true);
    tray.AddMenuItem("Two", "2", false, true);
    tray.AddMenuItem("Three", "3", false, false);
    tray.RemoveMenuItem(1);
    ASSERT_EQ(tray.Items().size(), 2u);
    EXPECT_EQ(tray.Items()[1].Caption, "Three");
    EXPECT_EQ(tray.Items()[1].Key, "3");
    EXPECT_FALSE(tray.Items()[1].Enabled);
    tray.RemoveMenuItem(0);
    tray.RemoveMenuItem(7);
    ASSERT_EQ(tray.Items().size(), 2u) << "element 0 stays";
    EXPECT_EQ(tray.Items()[0].Caption, "");
    EXPECT_EQ(tray.Items()[0].Key, "1");
}

TEST_F(frmSysTrayTest, MenuIndexesOutsideTheMenuAreIgnoredOrMeanTheFirstItem) {
    SetUpAsTheMainWindowDoes();
    tray.EnableMenu("close", false);
    tray.EnableMenuItem(9, false);
    tray.EnableMenu("nothing", false);
    EXPECT_FALSE(tray.Items()[2].Enabled);
    EXPECT_TRUE(tray.Items()[0].Enabled);
    tray.SetDefaultMenuIndex(2);
    EXPECT_EQ(tray.DefaultMenuIndex(), 2);
    tray.SetDefaultMenuIndex(3);
    EXPECT_EQ(tray.DefaultMenuIndex(), 0);
    tray.MenuChosen(5);
    EXPECT_TRUE(owner.Events.empty());
}

}  // namespace
}  // namespace tarn
