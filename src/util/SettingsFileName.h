#pragma once
#include <string>

namespace tarn {

class cCommandLine;

// The settings file a start uses: -ini FILE (a relative name is found from
// the working folder unless it holds %AppPath%), else trn.ini beside the program.
std::string SettingsFileName(const cCommandLine& commandLine);

}  // namespace tarn
