#include "app/MenuCommands.h"

#include "ui/MainMenu.h"

namespace tarn {

void MenuCommands::Add(const std::string& sName, std::function<void()> command) {
    commands_[sName] = std::move(command);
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
    std::function<void()> run = command->second;
    run();
    return Outcome::Ran;
}

}  // namespace tarn
