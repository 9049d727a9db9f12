#include "ui/frmAbout.h"

#include "platform/ProgramVersion.h"
#include "platform/UserSettingsStore.h"

namespace tarn {

const std::vector<std::string>& frmAbout::SysInfoPrograms() {
    static const std::vector<std::string> programs = {"hardinfo2", "hardinfo", "kinfocenter", "gnome-system-monitor"};
    return programs;
}

frmAbout::frmAbout(UiPorts& ports, const UserSettingsStore& store, Starter start, Finder find,
                   const std::string& sAppTitle, const std::string& sProductInfo, const std::string& sAddress)
    : Caption("About " + sAppTitle),
      lblTitle(sAppTitle),
      lblVersion("Version " + ProgramVersion::Text()),
      lblDescription("This program is used by MultiValue Databases to interact with Quickbooks.\r\n\r\n"
                     "This program needs to be running in order for the mvDBMS to access Quickbooks."),
      txtQBInfo(sProductInfo),
      Label1(sAddress),
      ports_(ports),
      store_(store),
      start_(std::move(start)),
      find_(std::move(find)),
      appTitle_(sAppTitle) {}

void frmAbout::StartSysInfo() {
    std::string program = store_.GetSetting(SysInfoSection, SysInfoKey, "");
    if (program.empty()) {
        for (const std::string& name : SysInfoPrograms()) {
            if (std::optional<std::string> found = find_(name)) {
                program = *found;
                break;
            }
        }
    }
    if (program.empty() || !start_({program})) ports_.MessageBox(UnavailableMessage, MsgButtons::OK, appTitle_);
}

}  // namespace tarn
