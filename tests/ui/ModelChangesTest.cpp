#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/FormWindow.h"
#include "ui/MainMenu.h"
#include "ui/Observers.h"

namespace tarn {
namespace {

TEST(ModelChanges, AMenuItemTellsEveryChangeOfWhatIsDrawnAndNothingElse) {
    MainMenu menus;
    MenuItem& item = menus.mnuToolsHist;
    std::vector<std::string> seen;
    item.Changed.Add([&](const MenuItem& changed) {
        seen.push_back(changed.Name + " " + changed.Caption.Value() + (changed.Checked ? " checked" : "") +
                       (changed.Enabled ? "" : " greyed") + (changed.Visible ? "" : " hidden"));
    });
    item.Checked = true;
    item.Checked = true;  // no change: not told
    item.Enabled = false;
    item.Visible = false;
    item.Caption = "History";
    item.Caption += "!";
    menus.mnuToolsCommLog.Checked = true;  // another item: not told here
    std::string read;
    for (char c : item.Caption) read += c;
    EXPECT_EQ(read, "History!") << "a caption reads character by character as a text does";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "mnuToolsHist Log History checked",
                        "mnuToolsHist Log History checked greyed",
                        "mnuToolsHist Log History checked greyed hidden",
                        "mnuToolsHist History checked greyed hidden",
                        "mnuToolsHist History! checked greyed hidden",
                    }));
}

TEST(ModelChanges, TheWindowTellsCaptionVisibilityAndStateToEachObserver) {
    FormWindow window("Main");
    int first = 0, second = 0;
    window.Changed.Add([&](const FormWindow&) { ++first; });
    Observers<const FormWindow&>::Token token = window.Changed.Add([&](const FormWindow& changed) {
        ++second;
        EXPECT_EQ(changed.State, WindowState::Minimized);
    });
    window.State = WindowState::Minimized;
    window.Changed.Remove(token);
    window.Visible = true;
    window.Caption += " (Debugging)";
    EXPECT_EQ(first, 3);
    EXPECT_EQ(second, 1);
    int activated = 0;
    window.Activated.Add([&](const FormWindow&) { ++activated; });
    window.Activate();
    EXPECT_EQ(activated, 1) << "asked to the front while shown already, with nothing changed";
    EXPECT_EQ(first, 3);
    EXPECT_EQ(window.Caption, "Main (Debugging)");
}

TEST(ModelChanges, AnObserverRemovedWhileTheChangeIsToldIsNotToldLater) {
    Observers<int> observers;
    std::vector<std::string> calls;
    Observers<int>::Token second = 0;
    observers.Add([&](int value) {
        calls.push_back("first " + std::to_string(value));
        observers.Remove(second);
        observers.Add([&](int later) { calls.push_back("added " + std::to_string(later)); });
    });
    second = observers.Add([&](int value) { calls.push_back("second " + std::to_string(value)); });
    observers.Notify(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));
    EXPECT_EQ(observers.Count(), 2u);
}

}  // namespace
}  // namespace tarn
