#pragma once
#include <QDialog>
#include <QPlainTextEdit>
#include <QPushButton>

#include "ui/Observers.h"

namespace tarn {

class frmError;

// The text report window drawn: its caption, the text box txtError, "Ok"
// and "Copy". Not modal and without an owner; "Ok" and the close box close
// it through its model (which the window follows), "Copy" asks the model for
// the clipboard report. Without a model it shows and closes only. Each text
// shown sizes the window to it: every line whole, up to most of the screen
// (a longer text scrolls).
class QtErrorWindow : public QDialog {
public:
    explicit QtErrorWindow(frmError* model);
    ~QtErrorWindow() override;

    void ShowText(const QString& caption, const QString& text);

    QPlainTextEdit txtError;
    QPushButton cmdOk{"Ok"};
    QPushButton cmdClipboard{"Copy"};

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void CloseThroughModel();
    void FitToText();

    frmError* model_;
    Observers<const frmError&>::Token token_ = 0;
};

}  // namespace tarn
