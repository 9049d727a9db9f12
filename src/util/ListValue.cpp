#include "util/ListValue.h"

#include <cstdio>

namespace tarn {

std::string ListValue::Text() const {
    if (IsText()) {
        return std::get<std::string>(value_);
    }
    if (!IsNumber()) {
        return {};
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", Number());
    return text;
}

bool ListValue::SameObject(const ListValue& other) const {
    return IsObject() && other.IsObject() &&
           std::get<Reference>(value_).object == std::get<Reference>(other.value_).object;
}

int ListValue::Compare(const ListValue& other) const {
    const bool textual = IsText() || other.IsText();
    if (textual && (IsNumber() || other.IsNumber())) {
        return IsNumber() ? -1 : 1;
    }
    if (textual) {
        return Text().compare(other.Text());
    }
    const double a = Number();
    const double b = other.Number();
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace tarn
