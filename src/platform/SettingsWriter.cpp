#include "platform/SettingsWriter.h"

#include "util/cFileIO.h"

namespace tarn {

void SettingsWriter::Write(const std::string& sSection, const std::string& sKey, const std::string& sValue) const {
    cFileIO settings;
    settings.SetFullFileName(settingsFile_);
    settings.WriteIni(sSection, sKey, sValue);
}

}  // namespace tarn
