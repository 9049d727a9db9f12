#include <gtest/gtest.h>

#include <filesystem>

#include "support/ScopedEnv.h"
#include "support/ScratchFolder.h"
#include "util/AppHome.h"

namespace tarn {
namespace {

using test::ScopedEnv;
using test::ScratchFolder;

struct HomeCase {
    const char* what;
    bool installed;
    const char* homeVariable;
    const char* settingsFile;
    const char* expected;
};

TEST(AppHomeTest, ChoosesTheHomeByWhereTheProgramRunsAndWhatItWasGiven) {
    const HomeCase cases[] = {
        {"build folder", false, "", "", "/src/build"},
        {"build folder with -ini elsewhere", false, "", "/tmp/gw/trn.ini", "/src/build"},
        {"TARN_HOME wins in a build folder", false, "/srv/gw/", "", "/srv/gw"},
        {"TARN_HOME wins over -ini", true, "/var/lib/tarn/acme", "/etc/tarn/other.ini", "/var/lib/tarn/acme"},
        {"system settings file", true, "", "/etc/tarn/acme.ini", "/var/lib/tarn/acme"},
        {"system settings file named oddly", true, "", "/etc/tarn/./Acme Ltd.ini", "/var/lib/tarn/Acme Ltd"},
        {"settings file below /etc/tarn is not a system one", true, "", "/etc/tarn/sub/a.ini", "/etc/tarn/sub"},
        {"settings file anywhere else", true, "", "/tmp/gw/trn.ini", "/tmp/gw"},
        {"no settings file", true, "", "", "/home/ann/.local/share/tarn"},
    };
    for (const HomeCase& c : cases) {
        AppHome::Facts facts;
        facts.ProgramFolder = "/src/build";
        facts.Installed = c.installed;
        facts.HomeVariable = c.homeVariable;
        facts.SettingsFile = c.settingsFile;
        facts.DataHome = "/home/ann/.local/share";
        EXPECT_EQ(AppHome::Choose(facts), c.expected) << c.what;
    }
}

TEST(AppHomeTest, AnInstalledProgramNeverChoosesItsOwnFolder) {
    AppHome::Facts facts;
    facts.ProgramFolder = "/usr/bin";
    facts.Installed = true;
    facts.DataHome = "/home/ann/.local/share";
    for (const char* settings : {"", "/usr/bin/trn.ini", "/usr/share/tarn/trn.ini", "/usr/trn.ini", "/etc/tarn/acme.ini"}) {
        facts.SettingsFile = settings;
        const std::string home = AppHome::Choose(facts);
        EXPECT_NE(home.rfind("/usr", 0), 0u) << settings << " gives " << home;
    }
    // A neighbour whose name starts like the tree is not in it.
    facts.SettingsFile = "/usrdata/gw/trn.ini";
    EXPECT_EQ(AppHome::Choose(facts), "/usrdata/gw");
}

class AppHomeObserveTest : public ::testing::Test {
protected:
    ScratchFolder scratch;
    ScopedEnv home{"TARN_HOME", nullptr};
    ScopedEnv data{"XDG_DATA_HOME", nullptr};
    ScopedEnv user{"HOME", "/home/ann"};
};

TEST_F(AppHomeObserveTest, AProgramWithShareTarnBesideItsFolderIsInstalled) {
    std::filesystem::create_directories(scratch.Path() / "usr/bin");
    EXPECT_FALSE(AppHome::Observe(scratch / "usr/bin", "").Installed);
    std::filesystem::create_directories(scratch.Path() / "usr/share/tarn");
    EXPECT_TRUE(AppHome::Observe(scratch / "usr/bin", "").Installed);
}

TEST_F(AppHomeObserveTest, ReadsTheEnvironment) {
    EXPECT_EQ(AppHome::Observe("/usr/bin", "").DataHome, "/home/ann/.local/share");
    data.Set("/data");
    EXPECT_EQ(AppHome::Observe("/usr/bin", "").DataHome, "/data");
    // A relative XDG_DATA_HOME is invalid and ignored.
    data.Set("data");
    EXPECT_EQ(AppHome::Observe("/usr/bin", "").DataHome, "/home/ann/.local/share");
    home.Set("/srv/gw");
    EXPECT_EQ(AppHome::Observe("/usr/bin", "").HomeVariable, "/srv/gw");
}

TEST_F(AppHomeObserveTest, TakesARelativeSettingsFileFromTheWorkingFolderAndIgnoresOneInTheHome) {
    EXPECT_EQ(AppHome::Observe("/usr/bin", "gw/trn.ini").SettingsFile,
              (std::filesystem::current_path() / "gw/trn.ini").string());
    EXPECT_EQ(AppHome::Observe("/usr/bin", "/tmp/gw/trn.ini").SettingsFile, "/tmp/gw/trn.ini");
    EXPECT_EQ(AppHome::Observe("/usr/bin", "%APPPATH%\\other.ini").SettingsFile, "");
}

}  // namespace
}  // namespace tarn
