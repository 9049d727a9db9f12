#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/SysTrayPort.h"
#include "ui/SysTrayShell.h"

namespace tarn {

// What the icon window raises to its owner (the main window's oSysTray_
// handlers). Buttons: 1 left, 2 right.
class frmSysTrayEvents {
public:
    virtual ~frmSysTrayEvents() = default;
    virtual void SysTrayMouseDown(int /*iButton*/) {}
    virtual void SysTrayMouseUp(int /*iButton*/) {}
    virtual void SysTrayMouseMove() {}
    virtual void SysTrayDoubleClick(int /*iButton*/) {}
    virtual void MenuClick(int /*iIndex*/, const std::string& /*sKey*/) {}
};

// The notification-area icon window: it owns the icon's record (tooltip,
// icon), whether the shell knows the icon and shows it, and the popup menu;
// it turns the icon's mouse messages into events for its owner and a chosen
// popup item into MenuClick. It draws nothing itself: the shell does.
class frmSysTray : public SysTrayPort {
public:
    // The mouse messages the shell reports (the window messages of a mouse).
    static constexpr int MouseMove = 512;
    static constexpr int LeftButtonDown = 513;
    static constexpr int LeftButtonUp = 514;
    static constexpr int LeftDoubleClick = 515;
    static constexpr int RightButtonDown = 516;
    static constexpr int RightButtonUp = 517;
    static constexpr int RightDoubleClick = 518;
    // The shell shows at most this many characters of a tooltip.
    static constexpr size_t ToolTipLimit = 63;

    frmSysTray(SysTrayShell& shell, frmSysTrayEvents& events) : shell_(shell), events_(events) {}
    // The icon never outlives its window.
    ~frmSysTray() override { HideIcon(); }
    frmSysTray(const frmSysTray&) = delete;
    frmSysTray& operator=(const frmSysTray&) = delete;

    const std::string& ToolTip() const { return record_.ToolTip; }
    // Keeps the first 63 characters; passed on to the shell while shown.
    void SetToolTip(const std::string& sText) override;
    int32_t IconHandle() const { return record_.IconHandle; }
    // A handle equal to the current one does not reach the shell.
    void SetIconHandle(int32_t handle);

    int AddMenuItem(const std::string& sCaption, const std::string& sKey, bool bDefault, bool bEnabled) override;
    // The first item with exactly this key.
    void EnableMenu(const std::string& sKey, bool bEnabled);
    // Indexes outside the menu are ignored.
    void EnableMenuItem(int iIndex, bool bEnabled);
    // Later items move up one place; index 0 stays and only loses its caption.
    void RemoveMenuItem(int iIndex);
    int DefaultMenuIndex() const { return defaultMenuIndex_; }
    // An index outside the menu sets 0.
    void SetDefaultMenuIndex(int iIndex);
    bool ShowMenuOnRightClick = true;

    void ShowMenu() override;
    void ShowIcon() override;
    void HideIcon() override;
    bool Available() const override { return shell_.Available(); }

    // A mouse message on the icon, decoded into the owner's events.
    void MouseMessage(int iMessage);
    // The popup item the operator chose.
    void MenuChosen(int iIndex);

    const std::vector<SysTrayMenuItem>& Items() const { return items_; }
    bool Added() const { return added_; }
    bool Shown() const { return shown_; }

private:
    bool Valid(int iIndex) const { return iIndex >= 0 && iIndex < static_cast<int>(items_.size()); }

    SysTrayShell& shell_;
    frmSysTrayEvents& events_;
    SysTrayShell::Record record_;
    bool added_ = false;
    bool shown_ = false;
    // Element 0 of the menu exists from the start, unused until the first add.
    std::vector<SysTrayMenuItem> items_{SysTrayMenuItem{}};
    bool menuStarted_ = false;
    int defaultMenuIndex_ = 0;
};

}  // namespace tarn
