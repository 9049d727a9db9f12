#pragma once
#include <cstdint>
#include <string>

namespace tarn {

// The QuickBooks product as a host query answer describes it, and the rules
// that turn its name and major version into the product type and year the
// gateway remembers.
struct QuickbooksProduct {
    int16_t Major = 0;
    int16_t Minor = 0;
    std::string Name = "Unknown";
    int16_t Type = 0;  // 0 unknown, 1 Pro, 2 Premier, 3 Enterprise, 4 Online, 5 Wholesale
    int16_t Year = 0;  // 0 when it cannot be told

    // Reads <MajorVersion>, <MinorVersion> and <ProductName> (first
    // occurrence, case-sensitive) and derives type and year from them.
    static QuickbooksProduct FromHostAnswer(const std::string& sAnswer);
    // The first type word found in the name, without regard to case.
    static int16_t TypeOf(const std::string& sProductName);
    // Year by major version, then by a year or release number in the name;
    // always 0 for type 0.
    static int16_t YearOf(int16_t iType, int16_t iMajor, const std::string& sProductName);
    // "Pro 2008", "Enterprise: Wholesale 2009", or the unknown form naming code and year.
    static std::string Description(int16_t iType, int16_t iYear);

    bool IsKnown() const { return Type != 0 && Year != 0; }
};

}  // namespace tarn
