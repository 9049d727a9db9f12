#pragma once
#include <QPointer>
#include <QWidget>

#include "desktop/QtErrorWindow.h"
#include "ui/UiPorts.h"

namespace tarn {

class frmError;

// The dialogs of the core drawn with Qt: modal message boxes with the button
// set asked for (the first button is the default, Escape the Cancel or No
// button where there is one), the input box, the open-file dialog, the
// clipboard and the one text window. While one is open Qt's loop, and with it
// the gateway's, goes on running.
class QtPorts : public UiPorts {
public:
    QtPorts() = default;
    ~QtPorts() override { delete textWindow_.data(); }
    QtPorts(const QtPorts&) = delete;
    QtPorts& operator=(const QtPorts&) = delete;

    // Dialogs are owned by the main window once it is given; the text window
    // works through its model once that is given.
    void SetOwner(QWidget* owner) { owner_ = owner; }
    void SetTextWindowModel(frmError* model) { textWindowModel_ = model; }

    MsgAnswer MessageBox(const std::string& sText, MsgButtons buttons, const std::string& sTitle) override;
    std::optional<std::string> InputBox(const std::string& sPrompt, const std::string& sTitle,
                                        const std::string& sDefault) override;
    std::optional<std::string> OpenFileDialog(const std::string& sTitle, const std::string& sFilter,
                                              const std::string& sInitialFolder) override;
    void SetClipboard(const std::string& sText) override;
    void ShowTextWindow(const std::string& sCaption, const std::string& sText) override;

    // The open text window, or nullptr.
    QtErrorWindow* TextWindow() const { return textWindow_.data(); }

private:
    QPointer<QWidget> owner_;
    frmError* textWindowModel_ = nullptr;
    QPointer<QtErrorWindow> textWindow_;
};

}  // namespace tarn
