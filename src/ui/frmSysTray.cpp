#include "ui/frmSysTray.h"

namespace tarn {

void frmSysTray::SetToolTip(const std::string& sText) {
    record_.ToolTip = sText.substr(0, ToolTipLimit);
    record_.Flags = SysTrayShell::FlagTip;
    if (shown_) shell_.Notify(SysTrayShell::Operation::Modify, record_);
}

void frmSysTray::SetIconHandle(int32_t handle) {
    if (handle == record_.IconHandle) return;
    record_.IconHandle = handle;
    record_.Flags = SysTrayShell::FlagIcon;
    if (shown_) shell_.Notify(SysTrayShell::Operation::Modify, record_);
}

int frmSysTray::AddMenuItem(const std::string& sCaption, const std::string& sKey, bool bDefault, bool bEnabled) {
    int index = 0;
    if (menuStarted_) {
        items_.emplace_back();
        index = static_cast<int>(items_.size()) - 1;
    }
    menuStarted_ = true;
    SysTrayMenuItem& item = items_[index];
    item.Visible = true;
    item.Key = sKey;
    item.Caption = sCaption;
    if (sCaption != "-") item.Enabled = bEnabled;
    if (bDefault) defaultMenuIndex_ = index;
    return index;
}

void frmSysTray::EnableMenu(const std::string& sKey, bool bEnabled) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].Key == sKey) {
            EnableMenuItem(static_cast<int>(i), bEnabled);
            return;
        }
    }
}

void frmSysTray::EnableMenuItem(int iIndex, bool bEnabled) {
    if (Valid(iIndex)) items_[iIndex].Enabled = bEnabled;
}

void frmSysTray::RemoveMenuItem(int iIndex) {
    if (!Valid(iIndex)) return;
    if (iIndex == 0) {
        items_[0].Caption.clear();
        return;
    }
    for (size_t i = static_cast<size_t>(iIndex); i + 1 < items_.size(); ++i) {
        items_[i].Caption = items_[i + 1].Caption;
        items_[i].Key = items_[i + 1].Key;
        items_[i].Enabled = items_[i + 1].Enabled;
    }
    items_.pop_back();
}

void frmSysTray::SetDefaultMenuIndex(int iIndex) { defaultMenuIndex_ = Valid(iIndex) ? iIndex : 0; }

void frmSysTray::ShowMenu() { shell_.PopupMenu(items_, defaultMenuIndex_); }

void frmSysTray::ShowIcon() {
    if (shown_) return;
    record_.Flags = SysTrayShell::FlagMessage | SysTrayShell::FlagIcon | SysTrayShell::FlagTip;
    shell_.Notify(added_ ? SysTrayShell::Operation::Modify : SysTrayShell::Operation::Add, record_);
    added_ = true;
    shown_ = true;
}

void frmSysTray::HideIcon() {
    if (!shown_) return;
    shell_.Notify(SysTrayShell::Operation::Delete, record_);
    shown_ = false;
    added_ = false;
}

void frmSysTray::MouseMessage(int iMessage) {
    switch (iMessage) {
        case MouseMove: events_.SysTrayMouseMove(); break;
        case LeftButtonUp: events_.SysTrayMouseDown(1); break;
        case LeftDoubleClick: events_.SysTrayDoubleClick(1); break;
        case RightButtonDown:
            if (ShowMenuOnRightClick) {
                ShowMenu();
            } else {
                events_.SysTrayMouseDown(2);
            }
            break;
        case RightButtonUp: events_.SysTrayMouseUp(2); break;
        case RightDoubleClick: events_.SysTrayDoubleClick(2); break;
        default: break;
    }
}

void frmSysTray::MenuChosen(int iIndex) {
    if (!Valid(iIndex)) return;
    // The owner may end this window in its handler (Close): the key is a copy.
    const std::string key = items_[iIndex].Key;
    events_.MenuClick(iIndex, key);
}

}  // namespace tarn
