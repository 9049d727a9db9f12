#include "ui/frmAbout.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "platform/ProgramVersion.h"
#include "platform/UserSettingsStore.h"
#include "support/RecordingPorts.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

class frmAboutTest : public ::testing::Test {
protected:
    frmAbout Make() {
        return frmAbout(
            ports, store,
            [this](const std::vector<std::string>& argv) {
                Started.push_back(argv.at(0));
                return StartSucceeds;
            },
            [this](const std::string& sName) -> std::optional<std::string> {
                auto found = OnPath.find(sName);
                if (found == OnPath.end()) return std::nullopt;
                return found->second;
            },
            "Tarn Server", "Pro 2008", "https://docs.example/tarn");
    }

    test::ScratchFolder scratch;
    UserSettingsStore store{scratch / "settings.ini"};
    test::RecordingPorts ports;
    std::map<std::string, std::string> OnPath;
    std::vector<std::string> Started;
    bool StartSucceeds = true;
};

TEST_F(frmAboutTest, TheLabelsNameTheProgramItsVersionAndTheStoredProduct) {
    frmAbout about = Make();
    EXPECT_EQ(about.Caption, "About Tarn Server");
    EXPECT_EQ(about.lblTitle, "Tarn Server");
    EXPECT_EQ(about.lblVersion, "Version " + std::to_string(ProgramVersion::Major()) + "." +
                                    std::to_string(ProgramVersion::Minor()) + "." +
                                    std::to_string(ProgramVersion::Revision()));
    EXPECT_EQ(about.lblDescription,
              "This program is used by MultiValue Databases to interact with Quickbooks.\r\n\r\n"
              "This program needs to be running in order for the mvDBMS to access Quickbooks.");
    EXPECT_EQ(about.txtQBInfo, "Pro 2008");
    EXPECT_EQ(about.Label1, "https://docs.example/tarn");
}

TEST_F(frmAboutTest, SystemInfoStartsTheStoredProgramElseTheFirstFoundElseSaysItIsUnavailable) {
    const struct {
        const char* name;
        std::string stored;
        std::map<std::string, std::string> onPath;
        bool startSucceeds;
        std::vector<std::string> started;
        bool message;
    } cases[] = {
        {"the stored program, not looked for", "/opt/sysinfo/run", {{"hardinfo", "/usr/bin/hardinfo"}}, true,
         {"/opt/sysinfo/run"}, false},
        {"the first of the list found", "", {{"gnome-system-monitor", "/usr/bin/gnome-system-monitor"},
                                             {"kinfocenter", "/usr/bin/kinfocenter"}}, true,
         {"/usr/bin/kinfocenter"}, false},
        {"none found", "", {}, true, {}, true},
        {"the start fails", "", {{"hardinfo", "/usr/bin/hardinfo"}}, false, {"/usr/bin/hardinfo"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(store.SaveSetting(frmAbout::SysInfoSection, frmAbout::SysInfoKey, c.stored));
        OnPath = c.onPath;
        StartSucceeds = c.startSucceeds;
        Started.clear();
        ports.Boxes.clear();
        Make().StartSysInfo();
        EXPECT_EQ(Started, c.started);
        ASSERT_EQ(ports.Boxes.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(ports.Boxes[0].Text, "System Information Is Unavailable At This Time");
            EXPECT_EQ(ports.Boxes[0].Title, "Tarn Server");
            EXPECT_EQ(ports.Boxes[0].Buttons, MsgButtons::OK);
        }
    }
}

}  // namespace
}  // namespace tarn
