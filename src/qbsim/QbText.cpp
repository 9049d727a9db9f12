#include "qbsim/QbText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "util/StringUtil.h"
#include "util/Windows1252.h"

namespace tarn {

namespace {

std::tm LocalTime(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

}  // namespace

std::string QbText::ListId(int64_t counter, int64_t createdSeconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%08llX-%lld", static_cast<unsigned long long>(counter),
                  static_cast<long long>(createdSeconds));
    return text;
}

std::string QbText::TxnId(int64_t counter, int64_t createdSeconds) {
    char text[40];
    std::snprintf(text, sizeof text, "%llX-%lld", static_cast<unsigned long long>(counter),
                  static_cast<long long>(createdSeconds));
    return text;
}

std::string QbText::DateTime(int64_t seconds) {
    const std::tm local = LocalTime(seconds);
    const long offset = local.tm_gmtoff / 60;
    const long magnitude = offset < 0 ? -offset : offset;
    const int year = local.tm_year + 1900;
    if (year < 0 || year > 9999 || magnitude >= 100 * 60) {
        char text[96];
        std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", year, local.tm_mon + 1,
                      local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, offset < 0 ? '-' : '+',
                      magnitude / 60, magnitude % 60);
        return text;
    }
    // The common case without the formatter: every field has its fixed width.
    std::string text = "0000-00-00T00:00:00+00:00";
    const auto put = [&](size_t at, long value, size_t width) {
        for (size_t i = width; i-- > 0; value /= 10) text[at + i] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, local.tm_mon + 1, 2);
    put(8, local.tm_mday, 2);
    put(11, local.tm_hour, 2);
    put(14, local.tm_min, 2);
    put(17, local.tm_sec, 2);
    text[19] = offset < 0 ? '-' : '+';
    put(20, magnitude / 60, 2);
    put(23, magnitude % 60, 2);
    return text;
}

std::string QbText::Date(int64_t seconds) {
    const std::tm local = LocalTime(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

int64_t QbText::ParseDateTime(std::string_view text, bool endOfDay) {
    const std::string value(TrimBlanks(text));
    std::tm local{};
    int hour = 0, minute = 0, second = 0, offsetHours = 0, offsetMinutes = 0;
    char sign = 0;
    int used = 0;
    if (std::sscanf(value.c_str(), "%4d-%2d-%2d%n", &local.tm_year, &local.tm_mon, &local.tm_mday, &used) != 3 ||
        !IsDate(value.substr(0, static_cast<size_t>(used))))
        return -1;
    const bool dateOnly = static_cast<size_t>(used) == value.size();
    if (!dateOnly) {
        int timeUsed = 0;
        if (std::sscanf(value.c_str() + used, "T%2d:%2d:%2d%n", &hour, &minute, &second, &timeUsed) != 3) return -1;
        used += timeUsed;
        if (static_cast<size_t>(used) < value.size() &&
            (std::sscanf(value.c_str() + used, "%c%2d:%2d", &sign, &offsetHours, &offsetMinutes) != 3 ||
             (sign != '+' && sign != '-')))
            return -1;
    } else if (endOfDay) {
        hour = 23;
        minute = 59;
        second = 59;
    }
    local.tm_year -= 1900;
    local.tm_mon -= 1;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;
    if (sign == 0) return static_cast<int64_t>(std::mktime(&local));
    const int64_t offset = (offsetHours * 60 + offsetMinutes) * 60 * (sign == '-' ? -1 : 1);
    return static_cast<int64_t>(timegm(&local)) - offset;
}

std::string QbText::AddDays(const std::string& date, int64_t days) {
    std::tm day{};
    std::sscanf(date.c_str(), "%4d-%2d-%2d", &day.tm_year, &day.tm_mon, &day.tm_mday);
    day.tm_year -= 1900;
    day.tm_mon -= 1;
    day.tm_mday += static_cast<int>(days);
    day.tm_hour = 12;  // clear of daylight-saving changes
    day.tm_isdst = -1;
    return Date(static_cast<int64_t>(std::mktime(&day)));
}

bool QbText::IsDate(std::string_view text) {
    int year = 0, month = 0, day = 0;
    const std::string value(text);
    if (value.size() != 10 || std::sscanf(value.c_str(), "%4d-%2d-%2d", &year, &month, &day) != 3) return false;
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12 || day < 1) return false;
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return day <= kDays[month - 1] + (month == 2 && leap ? 1 : 0);
}

std::string QbText::Amount(int64_t cents) {
    unsigned long long magnitude =
        cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
    // Written from the right: two decimals, the point, then the whole part.
    char text[32];
    char* at = text + sizeof text;
    *--at = static_cast<char>('0' + magnitude % 10);
    *--at = static_cast<char>('0' + magnitude / 10 % 10);
    *--at = '.';
    magnitude /= 100;
    do {
        *--at = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (cents < 0) *--at = '-';
    return std::string(at, static_cast<size_t>(text + sizeof text - at));
}

int64_t QbText::ParseAmount(std::string_view text) {
    return static_cast<int64_t>(std::llround(ParseDecimal(text) * 100));
}

std::string QbText::Decimal(double value) {
    char text[48];
    std::snprintf(text, sizeof text, "%.5f", value);
    std::string result = text;
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
    if (result == "-0") result = "0";
    return result;
}

double QbText::ParseDecimal(std::string_view text) {
    text = TrimBlanks(text);
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

std::string QbText::Rate(std::string_view text) {
    const double value = ParseDecimal(text);
    const int64_t cents = ParseAmount(text);
    return std::fabs(value * 100 - static_cast<double>(cents)) < 1e-6 ? Amount(cents) : Decimal(value);
}

size_t QbText::Characters(std::string_view text) {
    size_t count = 0;
    for (unsigned char byte : text)
        if ((byte & 0xC0) != 0x80) ++count;
    return count;
}

std::vector<std::string> QbText::AddressBlock(const std::vector<std::string>& streetLines, const std::string& city,
                                              const std::string& state, const std::string& postalCode,
                                              const std::string& country) {
    std::vector<std::string> block;
    for (const std::string& line : streetLines)
        if (!line.empty()) block.push_back(line);
    std::string place = city;
    if (!state.empty()) place += (place.empty() ? "" : ", ") + state;
    if (!postalCode.empty()) place += (place.empty() ? "" : " ") + postalCode;
    if (!place.empty()) block.push_back(place);
    if (!country.empty()) block.push_back(country);
    if (block.size() > 5) block.resize(5);
    return block;
}

std::string QbText::NameKey(std::string_view name) { return ToLower(name); }

void QbText::ToWindows1252(std::string& text) {
    const auto ascii = [&](size_t at) { return static_cast<unsigned char>(text[at]) < 0x80; };
    size_t write = 0;
    for (size_t read = 0; read < text.size();) {
        size_t run = read;
        while (run < text.size() && ascii(run)) ++run;
        if (write != read) std::memmove(text.data() + write, text.data() + read, run - read);
        write += run - read;
        if (run == text.size()) break;
        // A run of non-ASCII bytes: every UTF-8 sequence lies wholly inside one.
        size_t runEnd = run;
        while (runEnd < text.size() && !ascii(runEnd)) ++runEnd;
        const std::string bytes = Windows1252::FromUtf8(std::string_view(text).substr(run, runEnd - run));
        if (write + bytes.size() > runEnd) {
            std::string rest = Windows1252::FromUtf8(std::string_view(text).substr(run));
            text.resize(write);
            text += rest;
            return;
        }
        std::memcpy(text.data() + write, bytes.data(), bytes.size());
        write += bytes.size();
        read = runEnd;
    }
    text.resize(write);
}

}  // namespace tarn
