#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Clock.h"

namespace tarn {

class cFileIO;

// The main window's shared variables, with the names and initial values every
// part of the gateway uses. frmMain owns the one instance; components work on
// it by reference.
struct MainFields {
    std::string SettingsFile;          // application folder + "/trn.ini"
    bool ValidateXML = false;
    std::string ProcessPath;
    std::string ResponsePath;
    std::string StatusPath;
    std::string CompanyFile;
    std::string Backend;               // [Quickbooks] Backend: the back end qbxml asks its factory for
    bool History = false;
    std::string HistPath;
    int32_t HistoryKeepDays = 0;       // days history files are kept; 0: kept for ever
    std::string HistoryText;
    DateTime DisconnectAt{};           // zero: earlier than any real time
    int16_t DisconnectTimeout = 300;   // seconds; 0 disables the idle disconnect
    bool AutoDisconnect = true;
    bool WatchStarted = false;
    bool FolderWatching = false;       // the folder transport runs
    bool SocketListening = false;      // the socket server listens
    int16_t CurrentSocket = 0;         // 0 or less: the folder transport
    // Response file of the folder request being served; empty when none.
    std::string CurrentResponseFile;
    int32_t SocketPort = 0;
    std::string SocketAddress;         // address the socket server listens on; empty: all local addresses
    int32_t SocketInterval = 100;      // ms between answering ticks; 0: answer as soon as the last reply is out
    int32_t MaxRequestSize = 67108864; // bytes a socket request may hold before its end marker
    int32_t BlockSize = 0;
    std::shared_ptr<cFileIO> CommLogFile;  // created on first use
    int32_t CommType = 0;
    bool SocketWatch = false;
    bool FolderWatch = false;
};

}  // namespace tarn
