#include "desktop/QtErrorWindow.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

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
    FitToText();
    show();
    raise();
    activateWindow();
}

void QtErrorWindow::FitToText() {
    const QFontMetrics metrics(txtError.font());
    int widest = 0, lines = 0;
    for (const QString& line : txtError.toPlainText().split('\n')) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
        ++lines;
    }
    // The text box's frame and document margin on both sides, a scroll bar
    // in case, and a spare character so that no line ends at the edge.
    const int edges = 2 * (txtError.frameWidth() + static_cast<int>(std::ceil(txtError.document()->documentMargin())));
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &txtError);
    const QSize text(widest + edges + bar + metrics.averageCharWidth(), lines * metrics.lineSpacing() + edges + bar);
    const QMargins margins = layout()->contentsMargins();
    const QSize buttons = cmdOk.sizeHint();
    QSize wanted(std::max(text.width(), 2 * buttons.width() + layout()->spacing()) + margins.left() + margins.right(),
                 text.height() + layout()->spacing() + buttons.height() + margins.top() + margins.bottom());
    if (const QScreen* shown = screen()) wanted = wanted.boundedTo(shown->availableSize() * 0.8);
    resize(wanted);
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
