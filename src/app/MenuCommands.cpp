#include "app/MenuCommands.h"

#include "ui/MainMenu.h"

namespace tarn {

void MenuCommands::Add(const std::string& sName, std::function<void()> command) {
    commands_[sName] = std::move(command);
}

void MenuCommands::AddToggle(const std::string& sName, std::function<void()> command) {
    Add(sName, std::move(command));
    toggles_.insert(sName);
}

void MenuCommands::AddChecked(const std::string& sName, std::function<bool()> command) {
    checked_[sName] = command;
    Add(sName, [command] { command(); });
}

void MenuCommands::AddWindowButton(const std::string& sName, std::function<void()> command) {
    buttons_[sName] = std::move(command);
}

void MenuCommands::AddMenuOpened(const std::string& sMenuName, std::function<void()> opened) {
    opened_[sMenuName] = std::move(opened);
}

void MenuCommands::MenuOpened(const std::string& sMenuName) {
    auto opened = opened_.find(sMenuName);
    if (opened == opened_.end()) return;
    std::function<void()> open = opened->second;
    open();
}

MenuCommands::Outcome MenuCommands::Run(const std::string& sName) {
    auto button = buttons_.find(sName);
    if (button != buttons_.end()) {
        std::function<void()> press = button->second;
        press();
        return Outcome::Ran;
    }
    auto command = commands_.find(sName);
    MenuItem* item = menus_.Find(sName);
    if (command == commands_.end() || item == nullptr) return Outcome::Unknown;
    MenuItem* menu = menus_.ParentOf(*item);
    if (menu == nullptr || !menu->Visible || !menu->Enabled || !item->Visible) return Outcome::Refused;
    MenuOpened(menu->Name);
    if (!item->Enabled) return Outcome::Refused;
    // A copy: the command may add to or change the table while it runs.
    auto checked = checked_.find(sName);
    if (checked != checked_.end()) {
        std::function<bool()> run = checked->second;
        return run() ? Outcome::Ran : Outcome::Failed;
    }
    std::function<void()> run = command->second;
    run();
    return Outcome::Ran;
}

std::optional<std::string> MenuCommands::State(const std::string& sName) const {
    const MenuItem* item = toggles_.count(sName) != 0 ? menus_.Find(sName) : nullptr;
    if (item == nullptr) return std::nullopt;
    std::string caption;
    for (char c : item->Caption) {
        if (c != '&') caption += c;
    }
    return caption + (item->Checked ? ": on" : ": off");
}

}  // namespace tarn
