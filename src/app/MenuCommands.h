#pragma once
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace tarn {

class MainMenu;

// The operator commands of the main window, keyed by the control name of the
// menu item that runs them (mnuToolsHist, mnuFileCloseConnection, ...). A
// command runs only as the menu would let it: the item and its menu must be
// visible, and enabled once the menu's own opening handler has run.
class MenuCommands {
public:
    enum class Outcome { Ran, Unknown, Refused, Failed };

    explicit MenuCommands(MainMenu& menus) : menus_(menus) {}

    void Add(const std::string& sName, std::function<void()> command);
    // A command that checks or unchecks its item (Log History, Socket, ...):
    // once it has run, State() tells the operator what it is now.
    void AddToggle(const std::string& sName, std::function<void()> command);
    // A command that tells whether its work was done (a connection test
    // that ends in an error box was not); Run answers Failed when it was not.
    void AddChecked(const std::string& sName, std::function<bool()> command);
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
    // "Log History: on": the caption (without its access-key mark) and check
    // mark of a toggle's item; nothing for other commands.
    std::optional<std::string> State(const std::string& sName) const;

private:
    MainMenu& menus_;
    std::map<std::string, std::function<void()>> commands_;
    std::map<std::string, std::function<void()>> opened_;
    std::map<std::string, std::function<void()>> buttons_;
    std::map<std::string, std::function<bool()>> checked_;
    std::set<std::string> toggles_;
};

}  // namespace tarn
