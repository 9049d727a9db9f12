#include "qblink/ProductFacts.h"

#include <charconv>

namespace tarn {

void ProductFacts::Store(const QuickbooksProduct& product) {
    store_.SaveSetting(Section, "ProductCode", std::to_string(product.Type));
    store_.SaveSetting(Section, "ProductYear", std::to_string(product.Year));
    store_.SaveSetting(Section, "MajorVersion", std::to_string(product.Major));
    store_.SaveSetting(Section, "MinorVersion", std::to_string(product.Minor));
}

std::string ProductFacts::QuickbookProductInfo() const {
    return QuickbooksProduct::Description(QuickbooksProductCode(), QuickbooksProductYear());
}

int16_t ProductFacts::Read(const char* sKey) const {
    const std::string text = store_.GetSetting(Section, sKey, "0");
    int16_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc{} && end == text.data() + text.size() ? value : 0;
}

}  // namespace tarn
