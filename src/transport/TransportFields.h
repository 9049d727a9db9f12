#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The main-window fields the transports work on, with their documented names
// and initial values.
struct TransportFields {
    std::string ProcessPath;
    std::string ResponsePath;
    // The gateway's state root: the folder transport keeps the journal of
    // each process folder in a folder of its own there (FolderState).
    std::string StatePath;
    // ms the folder must be quiet before a pass, so files dropped together
    // are served in name order (at most FolderQuietLimitMs after the first); 0: at once.
    int32_t FolderQuietTime = 20;
    // The response file of an answer waiting for the Response Folder to take
    // it (no request file is taken meanwhile); empty when none.
    std::string FolderAnswerWaiting;
    bool WatchStarted = false;
    bool FolderWatching = false;       // the folder transport runs
    bool SocketListening = false;      // the socket server listens
    // The connection whose request is being dispatched; 0 or less: none (a
    // folder request, or nothing). Set from the request in hand.
    int16_t CurrentSocket = 0;
    // Response file of the folder request being served; empty when none.
    std::string CurrentResponseFile;
    int32_t SocketPort = 0;
    std::string SocketAddress;         // address the socket server listens on; empty: all local addresses
    std::string AllowFrom;             // addresses and ranges allowed to connect; empty: all
    int32_t SocketInterval = 100;      // ms between answering ticks; 0: answer as soon as the last reply is out
    int32_t MaxRequestSize = 67108864; // bytes a request may hold (socket: before its end marker)
    int32_t MaxUnsentOutput = 4194304; // reply bytes a client may leave untaken before its next request waits
    int32_t BlockSize = 0;
    int32_t CommType = 0;
    bool SocketWatch = false;
    bool FolderWatch = false;
};

}  // namespace tarn
