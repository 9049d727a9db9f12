#pragma once
#include <functional>
#include <map>

#include "platform/Clock.h"

namespace tarn {

class EventLoop;

// A window timer control: while Enabled it calls its
// handler every Interval milliseconds. Enabling (or changing the interval of
// an enabled timer) starts a new interval from now. A tick that falls due
// while the handler still runs is skipped, never nested; ticks missed while
// the loop was busy are not made up (one tick, then a new interval).
//
// A timer whose owner has nothing for it to do is set idle: it stays Enabled
// (the switch the design reads) but is not scheduled, so an idle gateway is
// not woken by it. Leaving idle starts a new interval from now.
class Timer {
public:
    using Handler = std::function<void()>;

    Timer(EventLoop& loop, int intervalMs, bool enabled, Handler handler = {});
    ~Timer();
    Timer(const Timer&) = delete;
    Timer& operator=(const Timer&) = delete;

    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    int Interval() const { return intervalMs_; }
    void SetInterval(int intervalMs);
    void SetHandler(Handler handler) { handler_ = std::move(handler); }
    bool Idle() const { return idle_; }
    void SetIdle(bool idle);

private:
    friend class EventLoop;
    void Fire();
    void Arm();

    EventLoop& loop_;
    int intervalMs_;
    bool enabled_ = false;
    bool running_ = false;
    bool scheduled_ = false;
    bool idle_ = false;
    std::multimap<MonoTime, Timer*>::iterator slot_;
    Handler handler_;
};

}  // namespace tarn
