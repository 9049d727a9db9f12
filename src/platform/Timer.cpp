#include "platform/Timer.h"

#include "platform/EventLoop.h"

namespace tarn {

Timer::Timer(EventLoop& loop, int intervalMs, bool enabled, Handler handler)
    : loop_(loop), intervalMs_(intervalMs), handler_(std::move(handler)) {
    SetEnabled(enabled);
}

Timer::~Timer() { loop_.ForgetTimer(this); }

void Timer::SetEnabled(bool enabled) {
    enabled_ = enabled;
    if (enabled_) {
        Arm();
    } else {
        loop_.CancelTimer(this);
    }
}

void Timer::SetInterval(int intervalMs) {
    intervalMs_ = intervalMs;
    if (enabled_) Arm();
}

void Timer::SetIdle(bool idle) {
    if (idle == idle_) return;
    idle_ = idle;
    if (idle_) {
        loop_.CancelTimer(this);
    } else if (enabled_) {
        Arm();
    }
}

void Timer::Arm() {
    if (intervalMs_ <= 0 || idle_) {
        loop_.CancelTimer(this);
        return;
    }
    loop_.ScheduleTimer(this, loop_.GetClock().Monotonic() + Milliseconds(intervalMs_));
}

void Timer::Fire() {
    if (!enabled_) return;
    if (running_) {
        // Due again while its own handler still runs (nested loop): skip the
        // tick and try again one interval later.
        Arm();
        return;
    }
    Arm();
    running_ = true;
    // A handler may disable or re-time its own timer, or replace its handler
    // (hence the copy); it must not destroy the timer it runs on.
    Handler handler = handler_;
    if (handler) handler();
    running_ = false;
}

}  // namespace tarn
