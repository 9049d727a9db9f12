#include "platform/SettingsWriter.h"

#include "util/RaisedError.h"
#include "util/cFileIO.h"

namespace tarn {

void SettingsWriter::Write(const std::string& sSection, const std::string& sKey, const std::string& sValue) const {
    cFileIO settings;
    settings.SetFullFileName(settingsFile_);
    settings.WriteIni(sSection, sKey, sValue);
}

}  // namespace tarn

namespace tarn {

std::optional<std::string> SettingsWriter::WriteForRunning(const std::string& sWhat, const std::string& sSection,
                                                           const std::string& sKey, const std::string& sValue) const {
    try {
        Write(sSection, sKey, sValue);
        return std::nullopt;
    } catch (const RaisedError& error) {
        return "Unable to save " + sWhat + " in " + settingsFile_ + ": " + error.Description +
               ".\r\nThe change holds for the running gateway only, until it ends or re-reads its settings. "
               "To keep it, set [" + sSection + "] " + sKey + "=" + sValue + " in " + settingsFile_ +
               " (for a service, as root) and have the gateway re-read it (SIGHUP, systemctl reload).";
    }
}

}  // namespace tarn
