#pragma once
#include <cstdint>
#include <string>

#include "platform/Clock.h"

namespace tarn {

// The main-window fields the QuickBooks session and its commands work on,
// with their documented names and initial values.
struct SessionFields {
    std::string SettingsFile;          // application folder + "/trn.ini"
    std::string CompanyFile;
    DateTime DisconnectAt{};           // zero: earlier than any real time
    int16_t DisconnectTimeout = 300;   // seconds; 0 disables the idle disconnect
    bool AutoDisconnect = true;
};

}  // namespace tarn
