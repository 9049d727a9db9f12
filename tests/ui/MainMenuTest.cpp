#include <gtest/gtest.h>

#include "ui/MainMenu.h"

namespace tarn {
namespace {

TEST(MainMenuTest, MenusAndItemsAreThoseOfTheDesignInOrder) {
    MainMenu menus;
    std::vector<std::pair<std::string, std::vector<std::string>>> expected = {
        {"&File", {"&Test Quickbooks Connection", "&Close Quickbooks Connection", "&Hide", "E&xit"}},
        {"Tools",
         {"Settings", "Default Quickbooks Database", "Start Quickbooks", "-", "Log History", "Log Communication", "-",
          "Test Request"}},
        {"&Communications",
         {"Watch Folder", "Socket", "-", "D3/Linux", "D3/NT", "Universe 10 or Geater", "OpenInsight 7.1 and Greater"}},
        {"Help", {"About"}},
    };
    ASSERT_EQ(menus.Menus().size(), expected.size());
    for (size_t m = 0; m < expected.size(); ++m) {
        const MenuItem& menu = *menus.Menus()[m];
        EXPECT_EQ(menu.Caption, expected[m].first);
        std::vector<std::string> captions;
        for (const MenuItem* item : menu.Items) {
            captions.push_back(item->Caption);
            EXPECT_EQ(menus.Find(item->Name), item);
            EXPECT_EQ(menus.ParentOf(*item), &menu);
            EXPECT_FALSE(item->Checked);
        }
        EXPECT_EQ(captions, expected[m].second);
    }
    EXPECT_EQ(menus.Find("mnuHelp"), &menus.mnuHelp);
    EXPECT_EQ(menus.ParentOf(menus.mnuHelp), nullptr);
    EXPECT_EQ(menus.Find("mnuToolshist"), nullptr);  // control names are exact
}

}  // namespace
}  // namespace tarn
