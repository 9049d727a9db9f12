#include "util/SectionSettings.h"

#include <charconv>

#include "util/AppPath.h"
#include "util/StringUtil.h"

namespace tarn {

std::string SectionSettings::FileName(const std::string& value) {
    std::string name = ReplaceNoCase(value, "%AppPath%", AppPath::Folder());
    for (char& c : name)
        if (c == '\\') c = '/';
    return name;
}

std::optional<int32_t> SectionSettings::Number(const std::string& value, int32_t min, int32_t max) {
    const std::string_view digits = TrimBlanks(value);
    int32_t number = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    if (error != std::errc() || end != digits.data() + digits.size() || number < min || number > max)
        return std::nullopt;
    return number;
}

}  // namespace tarn
