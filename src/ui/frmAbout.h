#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "ui/UiPorts.h"

namespace tarn {

class UserSettingsStore;

// The about box as data: the texts its labels show and its System Info
// button. The front end draws it modal, owned by the main window.
class frmAbout {
public:
    // Starts a program with its arguments; false when it could not start.
    using Starter = std::function<bool(const std::vector<std::string>& argv)>;
    // The full name of a program found on the PATH, or nullopt.
    using Finder = std::function<std::optional<std::string>(const std::string& sName)>;

    static constexpr const char* SysInfoSection = "SysInfo";
    static constexpr const char* SysInfoKey = "Path";
    static constexpr const char* UnavailableMessage = "System Information Is Unavailable At This Time";
    // The system-information programs looked for on the PATH, in this order.
    static const std::vector<std::string>& SysInfoPrograms();

    // `sAppTitle` names the program; `sProductInfo` is the stored description
    // of the QuickBooks product; `sAddress` is the web address of Label1.
    frmAbout(UiPorts& ports, const UserSettingsStore& store, Starter start, Finder find, const std::string& sAppTitle,
             const std::string& sProductInfo, const std::string& sAddress);

    // cmdSysInfo: starts the system-information program the per-user store
    // names ([SysInfo] Path), else the first of SysInfoPrograms() found on
    // the PATH; none, or a start that fails, is said in a message box.
    void StartSysInfo();

    std::string Caption;
    std::string lblTitle;
    std::string lblVersion;
    std::string lblDescription;
    std::string txtQBInfo;
    std::string Label1;

private:
    UiPorts& ports_;
    const UserSettingsStore& store_;
    Starter start_;
    Finder find_;
    std::string appTitle_;
};

}  // namespace tarn
