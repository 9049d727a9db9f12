#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// The text forms of qbXML values: identifiers, stamps, amounts and booleans.
class QbText {
public:
    // "80000001-1197303312": eight upper-case hex digits, "-", seconds since 1970.
    static std::string ListId(int64_t counter, int64_t createdSeconds);
    // "1A3-1197303312": the counter in hex without padding.
    static std::string TxnId(int64_t counter, int64_t createdSeconds);
    // Local time with its offset: "2007-12-10T10:35:12-08:00".
    static std::string DateTime(int64_t seconds);
    // Local date: "2007-12-10".
    static std::string Date(int64_t seconds);
    // "2007-12-10", "2007-12-10T10:35:12" (local time) or with its offset
    // ("...-08:00") as seconds since 1970: a date alone is its first second,
    // or its last with `endOfDay`. -1 for a text that is no such time.
    static int64_t ParseDateTime(std::string_view text, bool endOfDay);
    // The date `days` after the date `date` (both YYYY-MM-DD).
    static std::string AddDays(const std::string& date, int64_t days);
    // Whether `text` is a date of the calendar as YYYY-MM-DD.
    static bool IsDate(std::string_view text);
    // Cents as "125.00".
    static std::string Amount(int64_t cents);
    // "125.5" as 12550 cents, rounded half away from zero.
    static int64_t ParseAmount(std::string_view text);
    // A decimal number as the shortest text with at most five decimals ("2", "1.5").
    static std::string Decimal(double value);
    static double ParseDecimal(std::string_view text);
    // A rate: two decimals, more where it has them ("125.00", "0.12345").
    static std::string Rate(std::string_view text);
    // How many characters a UTF-8 text has.
    static size_t Characters(std::string_view text);
    static const char* Bool(bool value) { return value ? "true" : "false"; }
    // A qbXML boolean of a request: "true" or "1" (the schema takes "false" and "0" too).
    static bool IsTrue(const std::string& text) { return text == "true" || text == "1"; }
    // An address as QuickBooks prints it (its ...AddressBlock): the street
    // lines given, then "City, State PostalCode", then the country; at most five.
    static std::vector<std::string> AddressBlock(const std::vector<std::string>& streetLines, const std::string& city,
                                                 const std::string& state, const std::string& postalCode,
                                                 const std::string& country);
    // The case-folded form under which names are unique.
    static std::string NameKey(std::string_view name);
    // A UTF-8 reply as the Windows-1252 bytes Windows1252::FromUtf8 gives,
    // converted in place: only where a character reference is longer than
    // the character is the rest of the text converted apart.
    static void ToWindows1252(std::string& text);
};

}  // namespace tarn
