#include "qbosim/QboJson.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace tarn {

int64_t QboJson::Cents(const Json& value) {
    if (value.is_number_integer()) return value.get<int64_t>() * 100;
    if (value.is_number()) return std::llround(value.get<double>() * 100.0);
    if (value.is_string()) {
        try {
            return std::llround(std::stod(value.get<std::string>()) * 100.0);
        } catch (const std::exception&) {
            return 0;
        }
    }
    return 0;
}

Json QboJson::Amount(int64_t cents) { return Json(static_cast<double>(cents) / 100.0); }

std::string QboJson::Text(const Json& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number() || it->is_boolean()) return it->dump();
    return {};
}

std::string QboJson::RefValue(const Json& object, std::string_view key) {
    if (!object.is_object()) return {};
    auto it = object.find(key);
    if (it == object.end() || !it->is_object()) return {};
    return Text(*it, "value");
}

const Json* QboJson::At(const Json& object, std::string_view path) {
    const Json* current = &object;
    while (!path.empty()) {
        const size_t dot = path.find('.');
        const std::string_view name = path.substr(0, dot);
        if (!current->is_object()) return nullptr;
        auto it = current->find(name);
        if (it == current->end()) return nullptr;
        current = &*it;
        path = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    }
    return current;
}

namespace {

std::tm Local(int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&time, &local);
    return local;
}

std::string Offset(const std::tm& local) {
    const long offset = local.tm_gmtoff / 60;
    char text[32];
    std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return text;
}

}  // namespace

std::string QboJson::DateTime(int64_t seconds) {
    const std::tm local = Local(seconds);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text + Offset(local);
}

std::string QboJson::ResponseTime(int64_t milliseconds) {
    const int64_t seconds = milliseconds / 1000;
    const std::tm local = Local(seconds);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    char millis[8];
    std::snprintf(millis, sizeof millis, ".%03d", static_cast<int>(milliseconds % 1000));
    return std::string(text) + millis + Offset(local);
}

std::string QboJson::Date(int64_t seconds) {
    const std::tm local = Local(seconds);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &local);
    return text;
}

bool QboJson::ParseTime(std::string_view text, int64_t& seconds) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const std::string value(text);
    int used = 0;
    if (std::sscanf(value.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != 3 || used != 10) return false;
    std::tm when{};
    when.tm_year = year - 1900;
    when.tm_mon = month - 1;
    when.tm_mday = day;
    when.tm_isdst = -1;
    if (value.size() == 10) {
        seconds = static_cast<int64_t>(std::mktime(&when));
        return true;
    }
    int more = 0;
    if (std::sscanf(value.c_str() + 10, "T%2d:%2d:%2d%n", &hour, &minute, &second, &more) != 3) return false;
    size_t rest = 10 + static_cast<size_t>(more);
    if (rest < value.size() && value[rest] == '.') {
        ++rest;
        while (rest < value.size() && value[rest] >= '0' && value[rest] <= '9') ++rest;
    }
    when.tm_hour = hour;
    when.tm_min = minute;
    when.tm_sec = second;
    if (rest == value.size()) {  // no offset: local time
        seconds = static_cast<int64_t>(std::mktime(&when));
        return true;
    }
    int offsetMinutes = 0;
    if (value[rest] == 'Z' && rest + 1 == value.size()) {
        offsetMinutes = 0;
    } else {
        int offsetHour = 0, offsetMinute = 0;
        const char sign = value[rest];
        if ((sign != '+' && sign != '-') ||
            std::sscanf(value.c_str() + rest + 1, "%2d:%2d", &offsetHour, &offsetMinute) != 2)
            return false;
        offsetMinutes = (offsetHour * 60 + offsetMinute) * (sign == '-' ? -1 : 1);
    }
    seconds = static_cast<int64_t>(timegm(&when)) - offsetMinutes * 60;
    return true;
}

}  // namespace tarn
