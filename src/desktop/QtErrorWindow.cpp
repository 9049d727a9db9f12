#include "desktop/QtErrorWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "ui/frmError.h"

namespace tarn {

QtErrorWindow::QtErrorWindow(frmError* model) : model_(model) {
    setObjectName("frmError");
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    txtError.setObjectName("txtError");
    txtError.setReadOnly(true);
    txtError.setLineWrapMode(QPlainTextEdit::NoWrap);
    cmdOk.setObjectName("cmdOk");
    cmdClipboard.setObjectName("cmdClipboard");
    cmdOk.setDefault(true);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(&cmdOk);
    buttons->addWidget(&cmdClipboard);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(&txtError);
    layout->addLayout(buttons);
    resize(480, 320);
    QObject::connect(&cmdOk, &QPushButton::clicked, [this] { CloseThroughModel(); });
    QObject::connect(&cmdClipboard, &QPushButton::clicked, [this] {
        if (model_) {
            model_->cmdClipboard_Click();
        } else {
            QGuiApplication::clipboard()->setText(txtError.toPlainText());
        }
    });
    if (model_)
        token_ = model_->Changed.Add([this](const frmError& changed) {
            if (!changed.Visible()) close();
        });
}

QtErrorWindow::~QtErrorWindow() {
    if (model_) model_->Changed.Remove(token_);
}

void QtErrorWindow::ShowText(const QString& caption, const QString& text) {
    setWindowTitle(caption);
    txtError.setPlainText(text);
    show();
    raise();
    activateWindow();
}

void QtErrorWindow::CloseThroughModel() {
    if (model_ && model_->Visible()) {
        model_->cmdOk_Click();  // closes this window through the model
    } else {
        close();
    }
}

void QtErrorWindow::closeEvent(QCloseEvent* event) {
    // Closing discards the window: the next use starts fresh.
    if (model_ && model_->Visible()) {
        Observers<const frmError&>::Token token = token_;
        model_->Changed.Remove(token);
        token_ = 0;
        model_->cmdOk_Click();
    }
    event->accept();
}

}  // namespace tarn
