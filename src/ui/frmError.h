#pragma once
#include <functional>
#include <string>

#include "ui/Observers.h"
#include "ui/UiPorts.h"

namespace tarn {

// The text report window: a caption, the report text (txtError) and the
// buttons "Ok" and "Copy". There is one window at a time: showing it while it
// is open replaces caption and text; closing it discards it, so the next use
// starts from a fresh window captioned "Error". Showing and closing are told
// to the Changed observers, so a drawn window closes with its model.
class frmError {
public:
    // The lines the Copy report appends to the text: the gateway block and
    // the QuickBooks product facts, each line ended by CR LF.
    using ReportLines = std::function<std::string()>;

    frmError(UiPorts& ports, ReportLines reportLines);

    // Sets caption and text and shows the window, not modal.
    void Show(const std::string& sCaption, const std::string& sText);
    // "Ok": closes the window.
    void cmdOk_Click();
    // "Copy": puts the text, CR LF and the report lines on the clipboard.
    void cmdClipboard_Click();

    std::string ClipboardReport() const;
    const std::string& Caption() const { return caption_; }
    const std::string& txtError() const { return text_; }
    bool Visible() const { return visible_; }

    static constexpr const char* FreshCaption = "Error";

    Observers<const frmError&> Changed;

private:
    UiPorts& ports_;
    ReportLines reportLines_;
    std::string caption_ = FreshCaption;
    std::string text_;
    bool visible_ = false;
};

}  // namespace tarn
