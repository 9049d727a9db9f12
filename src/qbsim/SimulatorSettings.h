#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace tarn {

// The [Simulator] section of the settings file: what the stand-in reports
// itself as, the company file QuickBooks has open when it starts, how slow it
// is, and one operation it is told to fail.
struct SimulatorSettings {
    enum class FailMode { Once, Always };

    // A current QuickBooks Desktop: Enterprise 23.0 (2023), qbXML 1.0 to 16.0.
    // A shop whose customers run an older QuickBooks sets the product and
    // its versions so; a message set of a version not listed is refused.
    std::string ProductName = "QuickBooks Enterprise Solutions 23.0";
    int32_t MajorVersion = 33;
    int32_t MinorVersion = 0;
    std::string Country = "US";
    std::vector<std::string> SupportedVersions = {"1.0", "1.1", "2.0",  "2.1",  "3.0",  "4.0",  "4.1",
                                                  "5.0", "6.0", "7.0",  "8.0",  "9.0",  "10.0", "11.0",
                                                  "12.0", "13.0", "14.0", "15.0", "16.0"};
    // Open as if an operator had started QuickBooks on it; empty: none.
    std::string CompanyFile;
    int32_t BeginSessionDelayMs = 0;  // setting BeginSessionDelay, in seconds
    int32_t RequestDelayMs = 0;
    // One of the six operation names ("BeginSession", ...); empty: none fails.
    std::string FailOperation;
    uint32_t FailNumber = 0;
    FailMode FailWhen = FailMode::Always;

    // The section of `settingsFile`; a missing file, section or key, or a
    // value that does not convert, keeps the default.
    static SimulatorSettings Load(const std::string& settingsFile);
    // Applies one key (case-insensitive) with its text value.
    void Apply(const std::string& key, const std::string& value);
};

}  // namespace tarn
