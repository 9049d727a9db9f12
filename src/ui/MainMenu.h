#pragma once
#include <string_view>
#include <vector>

#include "ui/MenuItem.h"

namespace tarn {

// The menu bar of the main window: every menu and item under its control
// name, with the captions of the design. Form_Load then shows or hides the
// debug items and the Communications menu by the command-line switches.
class MainMenu {
public:
    MainMenu();
    MainMenu(const MainMenu&) = delete;
    MainMenu& operator=(const MainMenu&) = delete;

    // The top-level menus in menu-bar order.
    const std::vector<MenuItem*>& Menus() const { return menus_; }
    // The menu or item of that control name (exact), or nullptr.
    MenuItem* Find(std::string_view name) const;
    // The menu an item sits in; nullptr for a top-level menu or a stranger.
    MenuItem* ParentOf(const MenuItem& item) const;

    MenuItem mnuFile{"mnuFile", "&File"};
    MenuItem mnuFileTest{"mnuFileTest", "&Test Quickbooks Connection"};
    MenuItem mnuFileCloseConnection{"mnuFileCloseConnection", "&Close Quickbooks Connection"};
    MenuItem mnuFileHide{"mnuFileHide", "&Hide"};
    MenuItem mnuFileExit{"mnuFileExit", "E&xit"};

    MenuItem mnuTools{"mnuTools", "Tools"};
    MenuItem mnuToolsSettings{"mnuToolsSettings", "Settings"};
    MenuItem mnuToolsQBFile{"mnuToolsQBFile", "Default Quickbooks Database"};
    MenuItem mnuToolsStartQB{"mnuToolsStartQB", "Start Quickbooks"};
    MenuItem mnuToolsSep1{"mnuToolsSep1", "-"};
    MenuItem mnuToolsHist{"mnuToolsHist", "Log History"};
    MenuItem mnuToolsCommLog{"mnuToolsCommLog", "Log Communication"};
    MenuItem mnuToolsSep2{"mnuToolsSep2", "-"};
    MenuItem mnuToolsTest{"mnuToolsTest", "Test Request"};

    MenuItem mnuCommunications{"mnuCommunications", "&Communications"};
    MenuItem mnuCommunicationsFolder{"mnuCommunicationsFolder", "Watch Folder"};
    MenuItem mnuCommunicationsSocket{"mnuCommunicationsSocket", "Socket"};
    MenuItem mnuCommunicationsSep{"mnuCommunicationsSep", "-"};
    MenuItem mnuCommunicationsD3Linux{"mnuCommunicationsD3Linux", "D3/Linux"};
    MenuItem mnuCommunicationsD3NT{"mnuCommunicationsD3NT", "D3/NT"};
    MenuItem mnuCommunicationsUniverse{"mnuCommunicationsUniverse", "Universe 10 or Geater"};
    MenuItem mnuCommunicationsOI{"mnuCommunicationsOI", "OpenInsight 7.1 and Greater"};

    MenuItem mnuHelp{"mnuHelp", "Help"};
    MenuItem mnuHelpAbout{"mnuHelpAbout", "About"};

private:
    std::vector<MenuItem*> menus_;
};

}  // namespace tarn
