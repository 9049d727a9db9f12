#include "desktop/QtSysTray.h"

#include <QCursor>
#include <QFont>

#include "desktop/QtText.h"

namespace tarn {

QtTrayShell::QtTrayShell(std::function<QIcon(int32_t)> icons, std::function<void(int)> chosen,
                         std::function<void(int)> mouse, std::function<bool()> available)
    : icons_(std::move(icons)),
      chosen_(std::move(chosen)),
      mouse_(std::move(mouse)),
      available_(std::move(available)),
      icon_(new QSystemTrayIcon),
      popup_(new QMenu) {
    QObject::connect(icon_, &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) { Activated(reason); });
}

QtTrayShell::~QtTrayShell() {
    icon_->hide();
    icon_->disconnect();
    icon_->deleteLater();
    popup_->deleteLater();
}

void QtTrayShell::Activated(QSystemTrayIcon::ActivationReason reason) {
    switch (reason) {
        case QSystemTrayIcon::Trigger: mouse_(frmSysTray::LeftButtonUp); break;
        case QSystemTrayIcon::DoubleClick: mouse_(frmSysTray::LeftDoubleClick); break;
        case QSystemTrayIcon::Context:
            mouse_(frmSysTray::RightButtonDown);
            mouse_(frmSysTray::RightButtonUp);
            break;
        default: break;
    }
}

void QtTrayShell::Notify(Operation operation, const Record& record) {
    if (operation == Operation::Delete) {
        icon_->hide();
        return;
    }
    if (record.Flags & FlagIcon) icon_->setIcon(icons_(record.IconHandle));
    if (record.Flags & FlagTip) icon_->setToolTip(QtText::FromCore(record.ToolTip));
    if (operation == Operation::Add) icon_->show();
}

void QtTrayShell::PopupMenu(const std::vector<SysTrayMenuItem>& items, int defaultIndex) {
    popup_->clear();
    for (size_t i = 0; i < items.size(); ++i) {
        const SysTrayMenuItem& item = items[i];
        if (!item.Visible) continue;
        if (item.Caption == "-") {
            popup_->addSeparator();
            continue;
        }
        QAction* action = popup_->addAction(QtText::FromCore(item.Caption));
        action->setEnabled(item.Enabled);
        if (static_cast<int>(i) == defaultIndex) {
            QFont bold = action->font();
            bold.setBold(true);
            action->setFont(bold);
            popup_->setDefaultAction(action);
        }
        const int index = static_cast<int>(i);
        // The choice may end the shell: the handler holds its own copy.
        QObject::connect(action, &QAction::triggered, [chosen = chosen_, index] { chosen(index); });
    }
    popup_->popup(QCursor::pos());
    popup_->activateWindow();
}

QtSysTray::QtSysTray(frmSysTrayEvents& events, std::function<QIcon(int32_t)> icons, std::function<bool()> available)
    : shell_(
          std::move(icons), [this](int index) { model_.MenuChosen(index); },
          [this](int message) { model_.MouseMessage(message); }, std::move(available)),
      model_(shell_, events) {}

}  // namespace tarn
