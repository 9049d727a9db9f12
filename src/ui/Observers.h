#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace tarn {

// A list of observers of one kind of change, told in the order they were
// added. An observer may add or remove observers (itself too) while it is
// being told: one removed is not told later in the same notification, one
// added is told from the next notification on.
template <typename... Args>
class Observers {
public:
    using Observer = std::function<void(Args...)>;
    using Token = uint64_t;

    Token Add(Observer observer) {
        entries_.push_back({nextToken_, std::make_shared<Observer>(std::move(observer))});
        return nextToken_++;
    }
    void Remove(Token token) {
        std::erase_if(entries_, [token](const Entry& entry) { return entry.token == token; });
    }
    size_t Count() const { return entries_.size(); }

    void Notify(Args... args) const {
        std::vector<Entry> batch = entries_;
        for (const Entry& entry : batch) {
            bool still = std::any_of(entries_.begin(), entries_.end(),
                                     [&entry](const Entry& other) { return other.token == entry.token; });
            if (still) (*entry.observer)(args...);
        }
    }

private:
    struct Entry {
        Token token;
        std::shared_ptr<Observer> observer;
    };
    std::vector<Entry> entries_;
    Token nextToken_ = 1;
};

}  // namespace tarn
