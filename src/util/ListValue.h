#pragma once
#include <memory>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <variant>

namespace tarn {

// A value of any kind kept in a LinkedList: empty, a number, a text or an
// object reference. Objects are compared by identity; other kinds compare as
// numbers with numbers and as texts with texts, a number is less than any
// text, and empty counts as 0 beside a number and as "" beside a text.
class ListValue {
public:
    ListValue() = default;
    template <typename Number>
        requires std::is_arithmetic_v<Number>
    ListValue(Number number) : value_(static_cast<double>(number)) {}
    ListValue(std::string text) : value_(std::move(text)) {}
    ListValue(const char* text) : value_(std::string(text)) {}
    template <typename T>
    ListValue(std::shared_ptr<T> object) : value_(Reference{object, &typeid(T)}) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value_); }
    bool IsNumber() const { return std::holds_alternative<double>(value_); }
    bool IsText() const { return std::holds_alternative<std::string>(value_); }
    bool IsObject() const { return std::holds_alternative<Reference>(value_); }

    // The number; 0 for any other kind.
    double Number() const { return IsNumber() ? std::get<double>(value_) : 0.0; }
    // The text, or the number written out (up to 15 significant digits).
    std::string Text() const;
    // The object when it is one of type T, else null.
    template <typename T>
    std::shared_ptr<T> Object() const {
        const Reference* reference = std::get_if<Reference>(&value_);
        return reference != nullptr && *reference->type == typeid(T) ? std::static_pointer_cast<T>(reference->object)
                                                                      : nullptr;
    }

    // Both are the same object.
    bool SameObject(const ListValue& other) const;
    // Below 0, 0 or above 0 as this value is less than, equal to or greater
    // than `other`; neither may be an object.
    int Compare(const ListValue& other) const;

private:
    struct Reference {
        std::shared_ptr<void> object;
        const std::type_info* type;
    };

    std::variant<std::monostate, double, std::string, Reference> value_;
};

}  // namespace tarn
