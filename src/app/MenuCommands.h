#pragma once
#include <functional>
#include <map>
#include <string>

namespace tarn {

class MainMenu;

// The operator commands of the main window, keyed by the control name of the
// menu item that runs them (mnuToolsHist, mnuFileCloseConnection, ...). A
// command runs only as the menu would let it: the item and its menu must be
// visible, and enabled once the menu's own opening handler has run.
class MenuCommands {
public:
    enum class Outcome { Ran, Unknown, Refused };

    explicit MenuCommands(MainMenu& menus) : menus_(menus) {}

    void Add(const std::string& sName, std::function<void()> command);
    // A button of a window other than the main window (cmdClipboard of the
    // text window): it is not in the menus, so it always runs.
    void AddWindowButton(const std::string& sName, std::function<void()> command);
    // What opening the menu `sMenuName` does before an item shows (the File
    // menu enables its items by the connection state).
    void AddMenuOpened(const std::string& sMenuName, std::function<void()> opened);
    // Runs what opening the menu `sMenuName` does (nothing for most menus).
    void MenuOpened(const std::string& sMenuName);
    bool Knows(const std::string& sName) const { return commands_.count(sName) != 0 || buttons_.count(sName) != 0; }

    Outcome Run(const std::string& sName);

private:
    MainMenu& menus_;
    std::map<std::string, std::function<void()>> commands_;
    std::map<std::string, std::function<void()>> opened_;
    std::map<std::string, std::function<void()>> buttons_;
};

}  // namespace tarn
