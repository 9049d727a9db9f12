#pragma once
#include <string>

namespace tarn {

// The notification-area icon as the main window uses it. A desktop front end
// implements it on its platform's status icon and reports the icon's events
// to the main window's oSysTray_ handlers; the headless front end has none.
class SysTrayPort {
public:
    virtual ~SysTrayPort() = default;

    // Adds a popup-menu item ("-" is a separator); returns its index.
    virtual int AddMenuItem(const std::string& sCaption, const std::string& sKey, bool bDefault, bool bEnabled) = 0;
    virtual void SetToolTip(const std::string& sText) = 0;
    virtual void ShowIcon() = 0;
    virtual void HideIcon() = 0;
    // Opens the popup menu at the pointer.
    virtual void ShowMenu() = 0;
    // Whether the desktop has a notification area to hide the window to.
    virtual bool Available() const { return true; }
};

}  // namespace tarn
