#include "ui/MainMenu.h"

namespace tarn {

MainMenu::MainMenu() {
    mnuFile.Items = {&mnuFileTest, &mnuFileCloseConnection, &mnuFileHide, &mnuFileExit};
    mnuTools.Items = {&mnuToolsSettings, &mnuToolsQBFile, &mnuToolsStartQB, &mnuToolsSep1,
                      &mnuToolsHist,     &mnuToolsCommLog, &mnuToolsSep2,  &mnuToolsTest};
    mnuCommunications.Items = {&mnuCommunicationsFolder,  &mnuCommunicationsSocket, &mnuCommunicationsSep,
                               &mnuCommunicationsD3Linux, &mnuCommunicationsD3NT,   &mnuCommunicationsUniverse,
                               &mnuCommunicationsOI};
    mnuHelp.Items = {&mnuHelpAbout};
    menus_ = {&mnuFile, &mnuTools, &mnuCommunications, &mnuHelp};
}

MenuItem* MainMenu::Find(std::string_view name) const {
    for (MenuItem* menu : menus_) {
        if (menu->Name == name) return menu;
        for (MenuItem* item : menu->Items)
            if (item->Name == name) return item;
    }
    return nullptr;
}

MenuItem* MainMenu::ParentOf(const MenuItem& item) const {
    for (MenuItem* menu : menus_)
        for (MenuItem* child : menu->Items)
            if (child == &item) return menu;
    return nullptr;
}

}  // namespace tarn
