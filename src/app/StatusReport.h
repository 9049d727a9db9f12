#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// What `tarn-server -status` prints about the running gateway: its version,
// process, settings file and back end, each transport, the QuickBooks
// connection, the menu check marks, the requests answered since start and
// the latest status lines.
struct StatusReport {
    std::string Version;
    long Pid = 0;
    std::string SettingsFile;
    std::string Backend;
    std::string BackendLinkState;  // what the back end's link needs; empty: nothing
    bool SocketWanted = false;
    bool SocketListening = false;
    std::string SocketAddress;  // as the listener is bound
    int32_t SocketPort = 0;
    std::string AllowFrom;
    bool FolderWanted = false;
    bool FolderWatching = false;
    std::string ProcessPath;
    std::string ResponsePath;
    // The response file of an answer waiting for the Response Folder; empty: none.
    std::string FolderAnswerWaiting;
    bool Connected = false;
    std::string CompanyFile;  // empty: the file QuickBooks has open
    std::vector<std::string> CheckMarks;  // "Log History: off", ...
    long Answered = 0;
    long Failed = 0;
    std::vector<std::string> LatestStatus;  // newest first

    // The report, one fact per line.
    std::string Text() const;
};

}  // namespace tarn
