#pragma once
#include <string>

namespace tarn {

// The application folder ("%AppPath%", the home of trn.ini) and the folder of
// the running executable, both without a trailing "/" unless they are the
// root. Which folder is the home is AppHome's choice; it is made on first use
// and made again when the settings file is named.
class AppPath {
public:
    static const std::string& Folder();
    // The folder that holds the running executable (from /proc/self/exe).
    static const std::string& ProgramFolder();
    // The settings file named on the command line (-ini), before anything
    // reads Folder(): an installed program then keeps its home with it.
    static void UseSettingsFile(const std::string& settingsFile);
};

}  // namespace tarn
