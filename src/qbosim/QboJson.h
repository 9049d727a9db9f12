#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tarn {

// QuickBooks Online's JSON, fields kept in the order they were set, as the
// API writes them.
using Json = nlohmann::ordered_json;

// Helpers for the values QuickBooks Online's JSON carries.
struct QboJson {
    // An amount in cents from a JSON number or numeric string; 0 when absent.
    static int64_t Cents(const Json& value);
    // The JSON number of an amount in cents (two decimals, no more).
    static Json Amount(int64_t cents);
    // The text of a member, "" when absent or not text.
    static std::string Text(const Json& object, std::string_view key);
    // A reference's value ("CustomerRef": {"value": "58"}), "" when absent.
    static std::string RefValue(const Json& object, std::string_view key);
    // The member at a dotted path ("MetaData.LastUpdatedTime"), null when absent.
    static const Json* At(const Json& object, std::string_view path);

    // Local date-time with its offset, as MetaData writes it: 2015-07-24T10:48:27-07:00.
    static std::string DateTime(int64_t seconds);
    // The same with milliseconds, as a response's "time": 2015-07-24T10:48:27.082-07:00.
    static std::string ResponseTime(int64_t milliseconds);
    // The local date, YYYY-MM-DD.
    static std::string Date(int64_t seconds);
    // Seconds since 1970 of a date (midnight local) or date-time text; false if neither.
    static bool ParseTime(std::string_view text, int64_t& seconds);
};

}  // namespace tarn
