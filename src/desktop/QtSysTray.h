#pragma once
#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>
#include <functional>
#include <vector>

#include "ui/frmSysTray.h"

namespace tarn {

// The notification area of a Qt desktop: QSystemTrayIcon shows the icon
// record, QMenu the popup. Qt's activation reasons are reported as the mouse
// messages they stand for: a click as the left button's release, a double
// click as the left double click, a context request as the right button's
// press and release.
class QtTrayShell : public SysTrayShell {
public:
    // `icons` maps an icon handle to the icon shown; `chosen` hears the index
    // of the popup item the operator chose; `mouse` each mouse message;
    // `available` says whether the desktop has a notification area.
    QtTrayShell(std::function<QIcon(int32_t)> icons, std::function<void(int)> chosen, std::function<void(int)> mouse,
                std::function<bool()> available);
    // The icon and the popup go once Qt is back in its loop: the shell may go
    // from inside a handler of their own (the popup's Close).
    ~QtTrayShell() override;
    QtTrayShell(const QtTrayShell&) = delete;
    QtTrayShell& operator=(const QtTrayShell&) = delete;

    bool Available() const override { return available_(); }
    void Notify(Operation operation, const Record& record) override;
    void PopupMenu(const std::vector<SysTrayMenuItem>& items, int defaultIndex) override;

    QSystemTrayIcon& Icon() { return *icon_; }
    // The popup as last opened (for tests).
    QMenu& Popup() { return *popup_; }
    void Activated(QSystemTrayIcon::ActivationReason reason);

private:
    std::function<QIcon(int32_t)> icons_;
    std::function<void(int)> chosen_;
    std::function<void(int)> mouse_;
    std::function<bool()> available_;
    QSystemTrayIcon* icon_;
    QMenu* popup_;
};

// The main window's oSysTray on Qt: the icon window model over the Qt shell.
class QtSysTray : public SysTrayPort {
public:
    QtSysTray(frmSysTrayEvents& events, std::function<QIcon(int32_t)> icons, std::function<bool()> available);

    int AddMenuItem(const std::string& sCaption, const std::string& sKey, bool bDefault, bool bEnabled) override {
        return model_.AddMenuItem(sCaption, sKey, bDefault, bEnabled);
    }
    void SetToolTip(const std::string& sText) override { model_.SetToolTip(sText); }
    void ShowIcon() override { model_.ShowIcon(); }
    void HideIcon() override { model_.HideIcon(); }
    void ShowMenu() override { model_.ShowMenu(); }
    bool Available() const override { return model_.Available(); }

    frmSysTray& Model() { return model_; }
    QtTrayShell& Shell() { return shell_; }

private:
    QtTrayShell shell_;
    frmSysTray model_;
};

}  // namespace tarn
