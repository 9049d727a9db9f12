#include "qblink/QuickbooksProduct.h"

#include <array>
#include <cctype>
#include <charconv>
#include <optional>
#include <string_view>

#include "util/StringUtil.h"

namespace tarn {
namespace {

struct TypeWord {
    std::string_view Word;
    int16_t Type;
    std::string_view Label;
};

// Tested in this order: "Pro" before "Premier" and "Enterprise", "Wholesale"
// before "Enterprise".
constexpr std::array<TypeWord, 5> kTypeWords{{
    {"Online", 4, "Online "},
    {"Wholesale", 5, "Enterprise: Wholesale "},
    {"Pro", 1, "Pro "},
    {"Premier", 2, "Premier "},
    {"Enterprise", 3, "Enterprise "},
}};

// The text after the first `tag` up to the next "<" (or the end of the answer).
std::optional<std::string> TagText(const std::string& sAnswer, std::string_view tag) {
    size_t start = sAnswer.find(tag);
    if (start == std::string::npos) return std::nullopt;
    start += tag.size();
    return sAnswer.substr(start, sAnswer.find('<', start) - start);
}

// A version number: its leading decimal digits; 0 when there are none or
// they do not fit 16 bits.
int16_t VersionNumber(const std::optional<std::string>& text) {
    if (!text) return 0;
    std::string_view digits(*text);
    while (!digits.empty() && std::isspace(static_cast<unsigned char>(digits.front()))) digits.remove_prefix(1);
    int16_t value = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    (void)end;
    return error == std::errc{} ? value : 0;
}

}  // namespace

QuickbooksProduct QuickbooksProduct::FromHostAnswer(const std::string& sAnswer) {
    QuickbooksProduct product;
    product.Major = VersionNumber(TagText(sAnswer, "<MajorVersion>"));
    product.Minor = VersionNumber(TagText(sAnswer, "<MinorVersion>"));
    product.Name = TagText(sAnswer, "<ProductName>").value_or("Unknown");
    product.Type = TypeOf(product.Name);
    product.Year = YearOf(product.Type, product.Major, product.Name);
    return product;
}

int16_t QuickbooksProduct::TypeOf(const std::string& sProductName) {
    for (const TypeWord& row : kTypeWords) {
        if (FindNoCase(sProductName, row.Word) != std::string::npos) return row.Type;
    }
    return 0;
}

int16_t QuickbooksProduct::YearOf(int16_t iType, int16_t iMajor, const std::string& sProductName) {
    if (iType == 0) return 0;
    if (iMajor == 15) return 2005;
    if (iMajor == 19) return 2009;
    for (int16_t year = 2000; year <= 2010; ++year) {
        if (sProductName.find(std::to_string(year)) != std::string::npos) return year;
    }
    if (sProductName.find("5.0") != std::string::npos) return 2005;
    if (sProductName.find("9.0") != std::string::npos) return 2009;
    // Every QuickBooks since 2011 names no year the rules above know
    // ("QuickBooks Enterprise Solutions 23.0", major version 33): its major
    // version is its year less 1990, as 15 is 2005 and 19 is 2009.
    if (iMajor >= 20) return static_cast<int16_t>(1990 + iMajor);
    return 0;
}

std::string QuickbooksProduct::Description(int16_t iType, int16_t iYear) {
    for (const TypeWord& row : kTypeWords) {
        if (row.Type == iType) return std::string(row.Label) + std::to_string(iYear);
    }
    return "Unknown - Product Code: " + std::to_string(iType) + "  Year: " + std::to_string(iYear);
}

}  // namespace tarn
