#include <gtest/gtest.h>

#include <functional>

#include "qbsim/SimulatorSettings.h"
#include "support/ScratchFolder.h"

namespace tarn::test {
namespace {

TEST(SimulatorSettingsTest, ValuesConvertOrKeepTheirDefaults) {
    struct Case {
        const char* key;
        const char* value;
        std::function<bool(const SimulatorSettings&)> holds;
    };
    const Case cases[] = {
        {"FailNumber", "0x8004041A", [](auto& s) { return s.FailNumber == 0x8004041A; }},
        {"failnumber", "&H80040418&", [](auto& s) { return s.FailNumber == 0x80040418; }},
        {"FailNumber", "-2147220480", [](auto& s) { return s.FailNumber == 0x80040400; }},
        {"FailNumber", "many", [](auto& s) { return s.FailNumber == 0; }},
        {"FailOperation", " beginsession ", [](auto& s) { return s.FailOperation == "BeginSession"; }},
        {"FailOperation", "Reboot", [](auto& s) { return s.FailOperation.empty(); }},
        {"FailMode", "once", [](auto& s) { return s.FailWhen == SimulatorSettings::FailMode::Once; }},
        {"BeginSessionDelay", "1.5", [](auto& s) { return s.BeginSessionDelayMs == 1500; }},
        {"BeginSessionDelay", "-3", [](auto& s) { return s.BeginSessionDelayMs == 0; }},
        {"RequestDelay", "250", [](auto& s) { return s.RequestDelayMs == 250; }},
        {"RequestDelay", "soon", [](auto& s) { return s.RequestDelayMs == 0; }},
        {"MajorVersion", "19", [](auto& s) { return s.MajorVersion == 19; }},
        {"MajorVersion", "70000", [](auto& s) { return s.MajorVersion == 33; }},
        {"SupportedQBXMLVersions", " 2.0 ;3.0,, ",
         [](auto& s) { return s.SupportedVersions == std::vector<std::string>{"2.0", "3.0"}; }},
        {"SupportedQBXMLVersions", "", [](auto& s) { return s.SupportedVersions.size() == 19; }},
        {"CompanyFile", "C:\\Books\\Acme.QBW", [](auto& s) { return s.CompanyFile == "C:/Books/Acme.QBW"; }},
        {"ProductName", "", [](auto& s) { return s.ProductName == "QuickBooks Enterprise Solutions 23.0"; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        SimulatorSettings settings;
        settings.Apply(c.key, c.value);
        EXPECT_TRUE(c.holds(settings));
    }
}

TEST(SimulatorSettingsTest, LoadsItsOwnSectionOnly) {
    ScratchFolder folder;
    const std::string path = folder.Write(
        "trn.ini", "[General]\r\nCountry=UK\r\n[simulator]\r\nCountry=CA\r\nRequestDelay=5\r\n[Quickbooks]\r\nRequestDelay=9\r\n");
    const SimulatorSettings settings = SimulatorSettings::Load(path);
    EXPECT_EQ(settings.Country, "CA");
    EXPECT_EQ(settings.RequestDelayMs, 5);
    EXPECT_EQ(SimulatorSettings::Load(folder / "missing.ini").Country, "US");
    EXPECT_FALSE(folder.Exists("missing.ini"));
}

}  // namespace
}  // namespace tarn::test
