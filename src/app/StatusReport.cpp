#include "app/StatusReport.h"

namespace tarn {

std::string StatusReport::Text() const {
    std::string text = "Tarn Server " + Version + "\n";
    text += "pid: " + std::to_string(Pid) + "\n";
    text += "settings: " + SettingsFile + "\n";
    text += "back end: " + Backend + "\n";
    if (!BackendLinkState.empty()) text += "back end link: " + BackendLinkState + "\n";
    if (SocketListening) {
        text += "socket: listening on " + SocketAddress + " port " + std::to_string(SocketPort) + ", AllowFrom " +
                (AllowFrom.empty() ? "all" : AllowFrom) + "\n";
    } else {
        text += SocketWanted ? "socket: not listening\n" : "socket: off\n";
    }
    if (FolderWatching) {
        text += "folder: watching " + ProcessPath + ", answers to " + ResponsePath + "\n";
    } else {
        text += FolderWanted ? "folder: starting, " + ProcessPath + "\n" : "folder: off\n";
    }
    if (!FolderAnswerWaiting.empty())
        text += "folder: the answer " + FolderAnswerWaiting +
                " waits for the Response Folder to take it; no request file is taken until then\n";
    text += Connected ? "QuickBooks: connected, session open on " +
                            (CompanyFile.empty() ? std::string("the file QuickBooks has open") : CompanyFile) + "\n"
                      : "QuickBooks: not connected\n";
    for (const std::string& mark : CheckMarks) text += mark + "\n";
    text += "requests since start: " + std::to_string(Answered) + " answered, " + std::to_string(Failed) + " failed\n";
    text += "latest status lines:\n";
    for (const std::string& line : LatestStatus) text += "  " + line + "\n";
    return text;
}

}  // namespace tarn
