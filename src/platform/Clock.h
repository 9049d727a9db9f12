#pragma once
#include <chrono>

namespace tarn {

using DateTime = std::chrono::system_clock::time_point;
using MonoTime = std::chrono::steady_clock::time_point;
using Milliseconds = std::chrono::milliseconds;

// Source of the current date-time (wall clock, for fields such as
// DisconnectAt) and of a monotonic time (for timers). The event loop reads
// time only through a Clock, so tests can replace it with a ManualClock.
class Clock {
public:
    virtual ~Clock() = default;
    virtual DateTime Now() const = 0;
    virtual MonoTime Monotonic() const = 0;
    // A manual clock never passes by itself: the loop moves it to the next
    // deadline instead of sleeping.
    virtual bool IsManual() const { return false; }
    // Moves a manual clock forward to `until`; ignored by a real clock.
    virtual void AdvanceTo(MonoTime until) { (void)until; }
};

class SystemClock final : public Clock {
public:
    DateTime Now() const override { return std::chrono::system_clock::now(); }
    MonoTime Monotonic() const override { return std::chrono::steady_clock::now(); }
    static SystemClock& Instance();
};

// A clock that only moves when told. Wall time and monotonic time move together.
class ManualClock final : public Clock {
public:
    explicit ManualClock(DateTime start = DateTime{} + std::chrono::hours(24 * 365 * 40))
        : wall_(start) {}
    DateTime Now() const override { return wall_; }
    MonoTime Monotonic() const override { return mono_; }
    bool IsManual() const override { return true; }
    void AdvanceTo(MonoTime until) override;
    void Advance(std::chrono::nanoseconds by);
    void SetNow(DateTime now) { wall_ = now; }

private:
    DateTime wall_;
    MonoTime mono_{std::chrono::hours(1)};
};

}  // namespace tarn
