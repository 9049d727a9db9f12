#include "app/StatusLog.h"

#include "platform/DateTimeText.h"
#include "app/MainFields.h"
#include "app/SettingsLoader.h"
#include "platform/SettingsWriter.h"
#include "platform/Clock.h"
#include "ui/MainMenu.h"
#include "ui/UiPorts.h"
#include "ui/frmError.h"
#include "util/StringUtil.h"
#include "util/cFileIO.h"

namespace tarn {

StatusLog::StatusLog(MainFields& fields, MainMenu& menus, SettingsLoader& settings, const SettingsWriter& writer,
                     UiPorts& ports, frmError& textWindow, Clock& clock, std::function<void()> exitGateway)
    : fields_(fields), menus_(menus), settings_(settings), writer_(writer), ports_(ports), textWindow_(textWindow),
      clock_(clock), exitGateway_(std::move(exitGateway)), history_(fields) {
    history_.SetFailureReporter([this](const std::string& text) { AddStatus(text); });
}

void StatusLog::AddStatus(const std::string& sText) {
    lstStatus_.AddItem(clock_.Now(), sText);
    if (!CommLogOn()) return;
    const std::string source =
        fields_.CurrentSocket <= 0 ? std::string("Watch Folder") : "Socket " + std::to_string(fields_.CurrentSocket);
    WriteCommLog(source + "\tQBXML Status: " + sText);
}

bool StatusLog::CommLogOn() const { return menus_.mnuToolsCommLog.Checked && fields_.CommLogFile; }

void StatusLog::WriteCommLog(const std::string& sText) {
    if (!CommLogOn()) return;
    cFileIO& file = *fields_.CommLogFile;
    std::optional<std::string> notice;
    if (file.OpenFile(file.FullFileName(), "W")) {
        file.SetCursorPos(file.FileSize());
        file.PrintLine(DateTimeText(clock_.Now()) + "\t" + sText);
        // Taken before the close, which clears the write's error.
        notice = commLogNotice_.After(file, "the communication log");
        file.CloseFile();
    } else {
        notice = commLogNotice_.After(file, "the communication log");
    }
    // The status line goes to the log too: the notice is not due again then.
    if (notice) AddStatus(*notice);
}

void StatusLog::WriteHistoryFile(const std::string& sText) {
    if (!fields_.History) return;
    const std::string name = history_.FreeFileName(HistoryFiles::BaseName(clock_.Now()));
    AddStatus("Creating Log File: " + name);
    std::string record = history_.Header() + HistoryFiles::FieldMark + sText;
    history_.Write(name, record);
}

void StatusLog::WriteStatusFile(const std::string& sText) {
    cFileIO file;
    file.SetFullFileName(fields_.StatusPath + "/status.txt");
    // A display of the gateway's last sign of life, rewritten at every
    // folder pass: not worth a wait for the disk.
    file.SetSyncOnClose(false);
    if (!file.OpenFile(file.FullFileName(), "W")) return;
    file.PrintLine(DateTimeText(clock_.Now()));
    file.PrintLine(sText);
    file.CloseFile();
}

void StatusLog::mnuToolsCommLog_Click() {
    MenuItem& item = menus_.mnuToolsCommLog;
    if (item.Checked) {
        WriteCommLog("----> Comm Log Disabled <-----");
        item.Checked = false;
        return;
    }
    item.Checked = true;
    // The log's folder is made now, so the log appears.
    cFileIO folder;
    folder.ValidateDirectory(fields_.HistPath);
    WriteCommLog("----> Comm Log enabled <-----");
    std::vector<std::string> lines = history_.HeaderItems();
    lines.pop_back();  // the separator belongs to history records only
    for (const std::string& line : lines) WriteCommLog(line);
}

void StatusLog::mnuToolsHist_Click() {
    fields_.History = !fields_.History;
    menus_.mnuToolsHist.Checked = fields_.History;
    if (!settings_.SettingsFileExists()) {
        // Writing the switch now would create a settings file holding only
        // this key, which the next start would take for a complete one.
        ports_.MessageBox(MissingSettingsMessage, MsgButtons::OK, MessageTitle);
        exitGateway_();
        return;
    }
    // On even when it cannot be saved: the folder it writes into is made.
    if (fields_.History) settings_.LoadHistPath();
    if (auto unsaved = writer_.WriteForRunning("the Log History switch", "General", "History", fields_.History ? "1" : "0"))
        ports_.MessageBox(*unsaved, MsgButtons::OK, MessageTitle);
}

void StatusLog::lstStatus_DblClick() {
    const std::string entry = lstStatus_.SelectedText();
    const size_t colon = entry.find(':');
    if (entry.find("Log ") == std::string::npos || colon == std::string::npos) return;
    cFileIO file;
    file.SetFullFileName(fields_.HistPath + "/" + std::string(TrimBlanks(entry.substr(colon + 1))));
    if (!file.OpenFile(file.FullFileName(), "R")) return;
    textWindow_.Show("Log File", file.ReadAllData());
    file.CloseFile();
}

}  // namespace tarn
