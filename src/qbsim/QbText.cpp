#include "qbsim/QbText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "util/StringUtil.h"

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
    char text[96];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return text;
}

std::string QbText::Date(int64_t seconds) {
    const std::tm local = LocalTime(seconds);
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string QbText::Amount(int64_t cents) {
    const unsigned long long magnitude =
        cents < 0 ? 0ULL - static_cast<unsigned long long>(cents) : static_cast<unsigned long long>(cents);
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", cents < 0 ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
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

std::string QbText::NameKey(std::string_view name) { return ToLower(name); }

}  // namespace tarn
