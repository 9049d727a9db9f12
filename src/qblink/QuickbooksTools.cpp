#include "qblink/QuickbooksTools.h"

#include <sys/stat.h>

#include <cstdlib>

#include "platform/Clock.h"
#include "qblink/qbxml.h"
#include "qblink/SessionFields.h"
#include "platform/SettingsWriter.h"
#include "ui/UiPorts.h"
#include "ui/frmError.h"

namespace tarn {
namespace {

// Where the dialog opens when no company file is set yet.
std::string DefaultCompanyFolder() {
    const char* home = std::getenv("HOME");
    return home != nullptr ? home : "";
}

}  // namespace

QuickbooksTools::QuickbooksTools(SessionFields& fields, const SettingsWriter& settings, qbxml& session, UiPorts& ports,
                                 frmError& report, Clock& clock, Dispatch dispatch, ShellOpen shellOpen)
    : fields_(fields), settings_(settings), session_(session), ports_(ports), report_(report), clock_(clock),
      dispatch_(std::move(dispatch)), shellOpen_(std::move(shellOpen)) {}

void QuickbooksTools::mnuFileCloseConnection_Click() {
    session_.EndSessionAndCloseConnection();
    fields_.DisconnectAt = clock_.Now();
    fields_.AutoDisconnect = true;
}

void QuickbooksTools::mnuToolsQBFile_Click() {
    // With a file set the dialog starts on that file (its folder, its name).
    const std::string start = fields_.CompanyFile.empty() ? DefaultCompanyFolder() : fields_.CompanyFile;
    std::optional<std::string> chosen = ports_.OpenFileDialog("Open", FileFilter, start);
    if (!chosen) return;
    fields_.CompanyFile = *chosen;
    // The new name holds for this run even when the next start will not know it.
    if (auto unsaved = settings_.WriteForRunning("the default Quickbooks Database", "Quickbooks", "FileName",
                                                 fields_.CompanyFile))
        ports_.MessageBox(*unsaved, MsgButtons::OK, AppTitle);
}

void QuickbooksTools::mnuToolsStartQB_Click() {
    if (fields_.CompanyFile.empty()) {
        ports_.MessageBox("You must assign a default Quickbooks Database.", MsgButtons::OK, AppTitle);
        return;
    }
    const std::string refusal = CompanyFileRefusal(fields_.CompanyFile);
    if (!refusal.empty()) {
        RefuseStart(refusal);
        return;
    }
    RequestProcessor* backEnd = session_.BackEnd();
    try {
        if (backEnd == nullptr || !backEnd->StartQuickBooks(fields_.CompanyFile)) shellOpen_(fields_.CompanyFile);
    } catch (const ProcessorError& error) {
        RefuseStart(error.Description);
    }
}

void QuickbooksTools::RefuseStart(const std::string& sReason) {
    ports_.MessageBox("Unable to start Quickbooks: " + sReason + "\r\nQB Database: " + fields_.CompanyFile,
                      MsgButtons::OK, AppTitle);
}

void QuickbooksTools::mnuToolsTest_Click() {
    std::string sInXML = ports_.InputBox("Request", "", "QUICKBOOKSINFO").value_or("");
    std::string sOutXML;
    dispatch_(sInXML, sOutXML);
    report_.Show("Test Request", WithCrLf(sOutXML));
}

std::string QuickbooksTools::CompanyFileRefusal(const std::string& sCompanyFile) {
    struct stat info {};
    if (::stat(sCompanyFile.c_str(), &info) != 0) return "the default Quickbooks Database does not exist.";
    if (!S_ISREG(info.st_mode)) return "the default Quickbooks Database is not a file.";
    if ((info.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0) {
        return "the default Quickbooks Database is an executable file and is not opened.";
    }
    return "";
}

std::string QuickbooksTools::WithCrLf(const std::string& sText) {
    std::string out;
    out.reserve(sText.size());
    for (size_t i = 0; i < sText.size(); ++i) {
        if (sText[i] == '\n' && (i == 0 || sText[i - 1] != '\r')) out += '\r';
        out += sText[i];
    }
    return out;
}

}  // namespace tarn
