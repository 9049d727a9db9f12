#pragma once
#include <memory>
#include <string>

#include "qblink/SessionFields.h"
#include "transport/TransportFields.h"

namespace tarn {

class cFileIO;

// The main window's shared variables, with the names and initial values every
// part of the gateway uses. frmMain owns the one instance; each component
// works on the part that is its own (the session's, the transports') or, in
// app, on the whole.
struct MainFields : SessionFields, TransportFields {
    bool ValidateXML = false;
    std::string StatusPath;
    bool AllowFileChange = true;       // [Quickbooks] AllowFileChange: QBFILENAME: may name another file
    std::string Backend;               // [Quickbooks] Backend: the back end qbxml asks its factory for
    std::string BackendLinkState;      // what the back end says its link needs (-status)
    bool History = false;
    std::string HistPath;
    int32_t HistoryKeepDays = 0;       // days history files are kept; 0: kept for ever
    std::string HistoryText;
    std::shared_ptr<cFileIO> CommLogFile;  // created on first use
};

}  // namespace tarn
