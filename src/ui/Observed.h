#pragma once
#include <functional>
#include <utility>

namespace tarn {

// A field of a UI model that reads and assigns like the plain value it holds
// and tells its owner when an assignment changes it (an assignment of the
// value it already has is silent), so a front end can render the change.
template <typename T>
class Observed {
public:
    Observed(std::function<void()> changed, T value) : value_(std::move(value)), changed_(std::move(changed)) {}
    Observed(const Observed&) = delete;

    Observed& operator=(const Observed& other) { return *this = other.value_; }
    Observed& operator=(T value) {
        if (value == value_) return *this;
        value_ = std::move(value);
        changed_();
        return *this;
    }
    template <typename U>
    Observed& operator+=(const U& more) {
        return *this = value_ + more;
    }

    operator const T&() const { return value_; }
    const T& Value() const { return value_; }
    const T* operator->() const { return &value_; }
    // A text or list reads element by element as the plain value does.
    template <typename U = T>
    auto begin() const -> decltype(std::declval<const U&>().begin()) {
        return value_.begin();
    }
    template <typename U = T>
    auto end() const -> decltype(std::declval<const U&>().end()) {
        return value_.end();
    }

    template <typename U>
    bool operator==(const U& other) const {
        return value_ == other;
    }
    bool operator==(const Observed& other) const { return value_ == other.value_; }

    template <typename Out>
        requires requires(Out& out, const T& value) { out << value; }
    friend Out& operator<<(Out& out, const Observed& field) {
        out << field.value_;
        return out;
    }

private:
    T value_;
    std::function<void()> changed_;
};

}  // namespace tarn
