#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/Clock.h"

namespace tarn {

class Timer;

// The program's one event loop: one thread, no locks. It delivers, in this
// order on every pass, posted calls, file-descriptor readiness and due timers.
//
// Contracts:
// - ProcessPendingEvents() runs what is ready now without blocking and may be
//   called from inside any handler (the "DoEvents" of the program); the
//   handlers it runs are then nested. A watch or timer whose handler is
//   already running is not entered again while it runs.
// - A watch removed by a handler is not delivered later in the same pass,
//   even if it was ready; its callback is destroyed at a safe point.
// - With a manual clock the loop never sleeps: where it would wait for the
//   next timer it moves the clock to that deadline, so tests run simulated
//   time deterministically.
// - Another loop (a GUI toolkit's) may drive this one instead of Run(): it
//   waits until BackendFd() is readable or BackendTimeout() has passed, then
//   calls RunNoWait(), and asks BackendTimeout() again before it sleeps.
//   Given as the OutsideLoop, that loop's own events also run while this
//   one processes pending events or waits nested.
class EventLoop {
public:
    using FdCallback = std::function<void(uint32_t events)>;

    // The loop this loop runs inside of, as this loop needs it.
    class OutsideLoop {
    public:
        virtual ~OutsideLoop() = default;
        // Runs the outside loop's pending events without blocking.
        virtual void ProcessPending() = 0;
        // Runs the outside loop's events until one arrives (BackendFd()
        // readable among them) or `timeoutMs` has passed (-1: no limit).
        virtual void Wait(int timeoutMs) = 0;
    };

    explicit EventLoop(Clock& clock = SystemClock::Instance());
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    Clock& GetClock() const { return clock_; }

    // Watches `fd` for the epoll `events` (EPOLLIN, EPOLLOUT, ...). One watch
    // per descriptor; watching it again replaces the callback and events.
    void WatchFd(int fd, uint32_t events, FdCallback callback);
    void ModifyFd(int fd, uint32_t events);
    void UnwatchFd(int fd);
    bool IsWatched(int fd) const;
    // The events `fd` is watched for; 0 when it is not watched.
    uint32_t WatchedEvents(int fd) const;

    // Runs `call` on a later pass of the loop (never inside Post itself).
    void Post(std::function<void()> call);

    // One non-blocking pass, the outside loop's pending events first;
    // returns whether anything of this loop ran.
    bool ProcessPendingEvents();
    // One non-blocking pass of this loop alone (posted calls, ready
    // descriptors, due timers); returns whether anything ran.
    bool RunNoWait();
    // The epoll descriptor: readable while a watched descriptor is ready.
    int BackendFd() const { return epollFd_; }
    // Milliseconds until this loop has work without a descriptor becoming
    // ready: 0 when posted calls wait or a timer is due, -1 when there is no
    // timer. Rounded up, so a driver that sleeps this long finds its timer due.
    int BackendTimeout() const;
    // The loop this one runs inside of (nullptr: none); it must outlive
    // this loop or be taken away first.
    void SetOutsideLoop(OutsideLoop* outside) { outside_ = outside; }
    // Runs until Quit(). Blocks between passes (or moves a manual clock).
    void Run();
    void Quit() { quit_ = true; }
    bool QuitRequested() const { return quit_; }

    // Runs the loop, nested if called from a handler, until `done` answers
    // true or `deadline` (monotonic) has passed. Returns the last `done()`.
    bool RunUntil(const std::function<bool()>& done, std::optional<MonoTime> deadline = std::nullopt);
    // Runs the loop for `duration` of clock time (simulated with a manual clock).
    void RunFor(std::chrono::nanoseconds duration);

    // Keeps `object` until the outermost pass of the loop under way has ended
    // (drops it at once when no pass is under way): the safe point at which
    // an object whose own event led to its release is destroyed, so it never
    // goes under the handler still running on it.
    void ReleaseAtSafePoint(std::shared_ptr<void> object);

    // How many ProcessPendingEvents/RunUntil calls are active; above 1 means
    // the current handler runs nested inside another.
    int Depth() const { return depth_; }

private:
    friend class Timer;
    struct Watch {
        uint64_t id;
        uint32_t events;
        std::shared_ptr<FdCallback> callback;
        bool running = false;
    };

    void ScheduleTimer(Timer* timer, MonoTime due);
    void CancelTimer(Timer* timer);
    // Called by a timer's destructor: unschedules it and drops it from the
    // batch being fired, if any.
    void ForgetTimer(Timer* timer);
    bool RunPosted();
    bool RunReadyFds(int timeoutMs);
    bool RunDueTimers();
    // Waits for the next event no later than `limit`: blocks in epoll with a
    // real clock, moves a manual clock. Returns whether anything ran.
    bool WaitOnce(std::optional<MonoTime> limit);
    std::optional<MonoTime> NextTimerDue() const;
    // Whole milliseconds from now until `when`, rounded up; 0 once passed.
    int MillisecondsUntil(MonoTime when) const;
    // Destroys what waits for the safe point, once no pass is under way.
    void ReleaseRetired();

    Clock& clock_;
    OutsideLoop* outside_ = nullptr;
    int epollFd_ = -1;
    bool quit_ = false;
    int depth_ = 0;
    uint64_t nextWatchId_ = 1;
    std::unordered_map<int, Watch> watches_;
    std::vector<std::function<void()>> posted_;
    std::multimap<MonoTime, Timer*> timers_;
    std::vector<Timer*> pendingFire_;
    std::vector<std::shared_ptr<void>> retired_;
};

}  // namespace tarn
