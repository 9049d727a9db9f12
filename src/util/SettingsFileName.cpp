#include "util/SettingsFileName.h"

#include <filesystem>

#include "util/AppPath.h"
#include "util/StringUtil.h"
#include "util/cCommandLine.h"

namespace tarn {

std::string SettingsFileName(const cCommandLine& commandLine) {
    if (!commandLine.HasSwitch("ini")) return AppPath::Folder() + "/trn.ini";
    // A file named from a shell is found from its working folder, also when
    // the name has no folder in it; %AppPath% still means the program's folder.
    std::string named = commandLine.SwitchValue("ini");
    bool fromWorkingFolder = !named.empty() && std::filesystem::path(named).is_relative() &&
                             ToLower(named).find("%apppath%") == std::string::npos;
    return fromWorkingFolder ? std::filesystem::absolute(named).string() : named;
}

}  // namespace tarn
