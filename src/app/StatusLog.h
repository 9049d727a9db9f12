#pragma once
#include <functional>
#include <string>

#include "app/HistoryFiles.h"
#include "app/WriteFailureNotice.h"
#include "app/StatusList.h"
#include "qblink/DiagnosticLog.h"

namespace tarn {

class Clock;
class MainMenu;
class SettingsLoader;
class SettingsWriter;
class UiPorts;
class frmError;
struct MainFields;

// The gateway's traces: the status list, the communication log (Comm.log,
// one line appended per call while Tools > Log Communication is checked),
// history records and status.txt, with the menu and list handlers that work
// on them. A history record or Comm.log line that cannot be written is not
// written, and one status line says so until writing works again.
class StatusLog : public DiagnosticLog {
public:
    static constexpr const char* MissingSettingsMessage = "Unable to find the trn.ini file needed.";
    static constexpr const char* MessageTitle = "Tarn Server";

    // `exitGateway` closes the gateway as File > Exit does.
    StatusLog(MainFields& fields, MainMenu& menus, SettingsLoader& settings, const SettingsWriter& writer,
              UiPorts& ports, frmError& textWindow, Clock& clock, std::function<void()> exitGateway);

    // A line at the top of the status list and in the communication log,
    // prefixed by its source: "Watch Folder" or "Socket " and CurrentSocket.
    void AddStatus(const std::string& sText);
    StatusList& lstStatus() { return lstStatus_; }
    const StatusList& lstStatus() const { return lstStatus_; }
    const HistoryFiles& History() const { return history_; }

    // The date-time, a TAB and the text as one line of Comm.log.
    void WriteCommLog(const std::string& sText);
    // Log Communication is on and the log has a file: a line would be written.
    bool CommLogOn() const;
    // A free-text history record (header, then the text) while History is on.
    void WriteHistoryFile(const std::string& sText) override;
    // Rewrites status.txt with two lines: the date-time and the text.
    void WriteStatusFile(const std::string& sText) override;

    void mnuToolsCommLog_Click();
    void mnuToolsHist_Click();
    // Shows the history file named by the selected status line, if any.
    void lstStatus_DblClick();

private:
    MainFields& fields_;
    MainMenu& menus_;
    SettingsLoader& settings_;
    const SettingsWriter& writer_;
    UiPorts& ports_;
    frmError& textWindow_;
    Clock& clock_;
    std::function<void()> exitGateway_;
    StatusList lstStatus_;
    HistoryFiles history_;
    WriteFailureNotice commLogNotice_;
};

}  // namespace tarn
