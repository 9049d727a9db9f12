#pragma once
#include <functional>
#include <memory>

namespace tarn {

class EventLoop;

// The one way an object whose own event may lead to its release learns, after
// calling out (a handler, an observer), whether it still exists, and the one
// way a call it posts to the loop is dropped once it is gone. The object holds
// a Lifetime as a member; the tokens it hands out outlive it. (To release an
// object safely from inside its own event, see EventLoop::ReleaseAtSafePoint.)
class Lifetime {
public:
    // Says whether the object it was taken from has gone.
    class Token {
    public:
        bool Gone() const { return alive_.expired(); }

    private:
        friend class Lifetime;
        explicit Token(std::weak_ptr<const bool> alive) : alive_(std::move(alive)) {}
        std::weak_ptr<const bool> alive_;
    };

    Lifetime() = default;
    Lifetime(const Lifetime&) = delete;
    Lifetime& operator=(const Lifetime&) = delete;

    // Take one before calling out; ask it afterwards.
    Token Watch() const { return Token(alive_); }
    // Runs `call` on a later pass of the loop unless the object has gone by then.
    void Post(EventLoop& loop, std::function<void()> call) const;

private:
    std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);
};

}  // namespace tarn
