#include "ui/frmError.h"

namespace tarn {

frmError::frmError(UiPorts& ports, ReportLines reportLines)
    : ports_(ports), reportLines_(std::move(reportLines)) {}

void frmError::Show(const std::string& sCaption, const std::string& sText) {
    caption_ = sCaption;
    text_ = sText;
    visible_ = true;
    ports_.ShowTextWindow(caption_, text_);
    Changed.Notify(*this);
}

void frmError::cmdOk_Click() {
    caption_ = FreshCaption;
    text_.clear();
    visible_ = false;
    Changed.Notify(*this);
}

void frmError::cmdClipboard_Click() { ports_.SetClipboard(ClipboardReport()); }

std::string frmError::ClipboardReport() const {
    return text_ + "\r\n" + (reportLines_ ? reportLines_() : std::string());
}

}  // namespace tarn
