#pragma once
#include <string>

namespace tarn {

// Chooses the application folder, the home of a gateway: where its default
// settings file trn.ini lives and what "%AppPath%" stands for in folder
// settings (request, response, history and status folders, the schema).
//
// A program run from a build folder keeps its home beside itself. A program
// of an installed tree (its folder has "../share/tarn" beside it, as
// /usr/bin has /usr/share/tarn) never writes beside itself; its home is, in
// this order:
//   1. $TARN_HOME, when set and not empty (the service sets it);
//   2. with -ini /etc/tarn/NAME.ini: /var/lib/tarn/NAME, the home the
//      service gives instance NAME;
//   3. with -ini FILE elsewhere: the folder holding FILE, unless that lies
//      in the program's own tree (the parent of its folder, as /usr);
//   4. otherwise the user's data folder: $XDG_DATA_HOME/tarn, else
//      ~/.local/share/tarn.
// $TARN_HOME is honoured by a build-folder program too.
class AppHome {
public:
    struct Facts {
        std::string ProgramFolder;  // the folder of the running executable
        bool Installed = false;     // ProgramFolder/../share/tarn exists
        std::string HomeVariable;   // $TARN_HOME
        std::string SettingsFile;   // the -ini file as an absolute path; empty: none
        std::string DataHome;       // $XDG_DATA_HOME, else ~/.local/share
    };

    static std::string Choose(const Facts& facts);
    // The facts of this process, with `settingsFile` as -ini named it (empty:
    // no -ini). A name holding "%AppPath%" does not move the home; a relative
    // name is taken from the working folder.
    static Facts Observe(const std::string& programFolder, const std::string& settingsFile);
};

}  // namespace tarn
