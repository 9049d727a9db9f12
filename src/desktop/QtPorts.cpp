#include "desktop/QtPorts.h"

#include <QClipboard>
#include <QFileDialog>
#include <QGuiApplication>
#include <QInputDialog>
#include <QMessageBox>

#include <vector>

#include "desktop/QtFileFilter.h"
#include "desktop/QtText.h"

namespace tarn {

namespace {

struct Button {
    QMessageBox::StandardButton qt;
    MsgAnswer answer;
};

std::vector<Button> ButtonsOf(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OK: return {{QMessageBox::Ok, MsgAnswer::OK}};
        case MsgButtons::OKCancel: return {{QMessageBox::Ok, MsgAnswer::OK}, {QMessageBox::Cancel, MsgAnswer::Cancel}};
        case MsgButtons::YesNo: return {{QMessageBox::Yes, MsgAnswer::Yes}, {QMessageBox::No, MsgAnswer::No}};
        case MsgButtons::YesNoCancel:
            return {{QMessageBox::Yes, MsgAnswer::Yes},
                    {QMessageBox::No, MsgAnswer::No},
                    {QMessageBox::Cancel, MsgAnswer::Cancel}};
    }
    return {{QMessageBox::Ok, MsgAnswer::OK}};
}

}  // namespace

MsgAnswer QtPorts::MessageBox(const std::string& sText, MsgButtons buttons, const std::string& sTitle) {
    const std::vector<Button> set = ButtonsOf(buttons);
    QMessageBox box(owner_);
    box.setObjectName("MessageBox");
    box.setWindowTitle(QtText::FromCore(sTitle));
    box.setText(QtText::FromCore(sText));
    QMessageBox::StandardButtons standard;
    for (const Button& button : set) standard |= button.qt;
    box.setStandardButtons(standard);
    box.setDefaultButton(set.front().qt);
    // Escape answers Cancel, else No; a box with OK alone is closed by OK.
    box.setEscapeButton(set.back().qt);
    const auto chosen = static_cast<QMessageBox::StandardButton>(box.exec());
    for (const Button& button : set)
        if (button.qt == chosen) return button.answer;
    return set.back().answer;
}

std::optional<std::string> QtPorts::InputBox(const std::string& sPrompt, const std::string& sTitle,
                                             const std::string& sDefault) {
    bool ok = false;
    QString text = QInputDialog::getText(owner_, QtText::FromCore(sTitle), QtText::FromCore(sPrompt),
                                         QLineEdit::Normal, QtText::FromCore(sDefault), &ok);
    if (!ok) return std::nullopt;
    return QtText::ToCore(text);
}

std::optional<std::string> QtPorts::OpenFileDialog(const std::string& sTitle, const std::string& sFilter,
                                                   const std::string& sInitialFolder) {
    // A file as the start opens its folder with its name filled in.
    QString chosen = QFileDialog::getOpenFileName(owner_, QtText::FromCore(sTitle), QString::fromStdString(sInitialFolder),
                                                  QtFileFilter::FromCore(sFilter));
    if (chosen.isEmpty()) return std::nullopt;
    return chosen.toStdString();
}

void QtPorts::SetClipboard(const std::string& sText) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(QtText::FromCore(sText));
}

void QtPorts::ShowTextWindow(const std::string& sCaption, const std::string& sText) {
    // One window at a time: a later caller replaces caption and text.
    if (!textWindow_) textWindow_ = new QtErrorWindow(textWindowModel_);
    textWindow_->ShowText(QtText::FromCore(sCaption), QtText::FromCore(sText));
}

}  // namespace tarn
