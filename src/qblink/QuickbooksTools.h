#pragma once
#include <functional>
#include <string>

namespace tarn {

class Clock;
class UiPorts;
class frmError;
class qbxml;
class SettingsWriter;
struct SessionFields;

// The QuickBooks commands of the main window's menus besides the connection
// test: closing the connection, choosing the default company file, starting
// QuickBooks on it and sending one request typed by hand. They keep no state
// of their own; they work on the main-window fields.
class QuickbooksTools {
public:
    // The dispatcher: hands a request through the normal request path.
    using Dispatch = std::function<void(std::string& sInXML, std::string& sOutXML)>;
    // Opens a document with the program registered for its type.
    using ShellOpen = std::function<void(const std::string& sFile)>;

    QuickbooksTools(SessionFields& fields, const SettingsWriter& settings, qbxml& session, UiPorts& ports,
                    frmError& report, Clock& clock, Dispatch dispatch, ShellOpen shellOpen);

    // File > Close Quickbooks Connection; also the idle timer, "CLOSEQB:" and
    // the host query use it.
    void mnuFileCloseConnection_Click();
    // Tools > Default Quickbooks Database: the open-file dialog; a choice
    // becomes CompanyFile and [Quickbooks] FileName of the settings file.
    void mnuToolsQBFile_Click();
    // Tools > Start Quickbooks on CompanyFile. Any client can set CompanyFile,
    // so only an existing regular file that is not executable is started on.
    // The built-in stand-in then runs with the file open, as QuickBooks would;
    // with a back end that cannot, the file is opened through the shell.
    void mnuToolsStartQB_Click();
    // Tools > Test Request: a request from an input box, its answer in the
    // text window.
    void mnuToolsTest_Click();

    // Why the file may not be handed to QuickBooks; empty when it may.
    static std::string CompanyFileRefusal(const std::string& sCompanyFile);
    // Every line end (LF or CR LF) as CR LF.
    static std::string WithCrLf(const std::string& sText);

    // The title of the QuickBooks commands' message boxes.
    static constexpr const char* AppTitle = "Tarn Server";
    static constexpr const char* FileFilter = "Quickbooks Database (*.QBW)|*.QBW|All Files|*.*";

private:
    void RefuseStart(const std::string& sReason);

    SessionFields& fields_;
    const SettingsWriter& settings_;
    qbxml& session_;
    UiPorts& ports_;
    frmError& report_;
    Clock& clock_;
    Dispatch dispatch_;
    ShellOpen shellOpen_;
};

}  // namespace tarn
