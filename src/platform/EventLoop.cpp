#include "platform/EventLoop.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <stdexcept>
#include <string>
#include <system_error>

#include "platform/Timer.h"

namespace tarn {

namespace {

// Upper bound of one wait for a descriptor under a manual clock with nothing
// due, so a test whose loop has nothing to wait for does not hang.
constexpr int kMaxBlockMs = 1000;

// Depth guard for the nested-pass counter.
class DepthScope {
public:
    explicit DepthScope(int& depth) : depth_(depth) { ++depth_; }
    ~DepthScope() { --depth_; }

private:
    int& depth_;
};

}  // namespace

EventLoop::EventLoop(Clock& clock) : clock_(clock) {
    epollFd_ = epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0) throw std::system_error(errno, std::generic_category(), "epoll_create1");
}

EventLoop::~EventLoop() {
    for (auto& [due, timer] : timers_) timer->scheduled_ = false;
    close(epollFd_);
}

void EventLoop::WatchFd(int fd, uint32_t events, FdCallback callback) {
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    auto found = watches_.find(fd);
    if (found != watches_.end()) {
        if (epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev) < 0)
            throw std::system_error(errno, std::generic_category(), "epoll_ctl MOD");
        found->second.events = events;
        found->second.callback = std::make_shared<FdCallback>(std::move(callback));
        return;
    }
    if (epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) < 0)
        throw std::system_error(errno, std::generic_category(), "epoll_ctl ADD");
    watches_.emplace(fd, Watch{nextWatchId_++, events, std::make_shared<FdCallback>(std::move(callback))});
}

void EventLoop::ModifyFd(int fd, uint32_t events) {
    auto found = watches_.find(fd);
    if (found == watches_.end() || found->second.events == events) return;
    epoll_event ev{};
    ev.events = events;
    ev.data.fd = fd;
    if (epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev) < 0)
        throw std::system_error(errno, std::generic_category(), "epoll_ctl MOD");
    found->second.events = events;
}

void EventLoop::UnwatchFd(int fd) {
    auto found = watches_.find(fd);
    if (found == watches_.end()) return;
    epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    // The callback object stays alive while a handler that holds it runs:
    // RunReadyFds keeps its own shared reference for the call.
    watches_.erase(found);
}

bool EventLoop::IsWatched(int fd) const { return watches_.count(fd) != 0; }

uint32_t EventLoop::WatchedEvents(int fd) const {
    auto found = watches_.find(fd);
    return found == watches_.end() ? 0 : found->second.events;
}

void EventLoop::Post(std::function<void()> call) { posted_.push_back(std::move(call)); }

bool EventLoop::RunPosted() {
    if (posted_.empty()) return false;
    std::vector<std::function<void()>> batch;
    batch.swap(posted_);
    for (auto& call : batch) call();
    return true;
}

bool EventLoop::RunReadyFds(int timeoutMs) {
    if (watches_.empty() && timeoutMs == 0) return false;
    epoll_event events[64];
    int count = epoll_wait(epollFd_, events, 64, timeoutMs);
    if (count <= 0) return false;
    // Identify each ready watch by its id, so that a descriptor closed and
    // reused by an earlier handler of this pass is not mistaken for it.
    struct Ready {
        int fd;
        uint64_t id;
        uint32_t events;
    };
    std::vector<Ready> ready;
    ready.reserve(count);
    for (int i = 0; i < count; ++i) {
        int fd = events[i].data.fd;
        auto found = watches_.find(fd);
        if (found != watches_.end()) ready.push_back({fd, found->second.id, events[i].events});
    }
    bool ran = false;
    for (const Ready& item : ready) {
        auto found = watches_.find(item.fd);
        if (found == watches_.end() || found->second.id != item.id || found->second.running) continue;
        uint32_t what = item.events & (found->second.events | EPOLLERR | EPOLLHUP);
        if (what == 0) continue;
        auto callback = found->second.callback;
        found->second.running = true;
        ran = true;
        (*callback)(what);
        auto still = watches_.find(item.fd);
        if (still != watches_.end() && still->second.id == item.id) still->second.running = false;
    }
    return ran;
}

bool EventLoop::RunDueTimers() {
    MonoTime now = clock_.Monotonic();
    // Collect first, then call, so handlers may start and stop timers freely.
    std::vector<Timer*> due;
    for (auto it = timers_.begin(); it != timers_.end() && it->first <= now; ++it) due.push_back(it->second);
    if (due.empty()) return false;
    for (Timer* timer : due) CancelTimer(timer);
    // A handler may destroy a later timer of this batch; it then unschedules
    // itself, which we detect through the pending list kept by the timers.
    pendingFire_ = due;
    bool ran = false;
    for (size_t i = 0; i < pendingFire_.size(); ++i) {
        Timer* timer = pendingFire_[i];
        if (timer == nullptr) continue;
        pendingFire_[i] = nullptr;
        timer->Fire();
        ran = true;
    }
    pendingFire_.clear();
    return ran;
}

void EventLoop::ScheduleTimer(Timer* timer, MonoTime due) {
    CancelTimer(timer);
    timer->slot_ = timers_.emplace(due, timer);
    timer->scheduled_ = true;
}

void EventLoop::CancelTimer(Timer* timer) {
    if (!timer->scheduled_) return;
    timers_.erase(timer->slot_);
    timer->scheduled_ = false;
}

void EventLoop::ForgetTimer(Timer* timer) {
    CancelTimer(timer);
    std::replace(pendingFire_.begin(), pendingFire_.end(), timer, static_cast<Timer*>(nullptr));
}

std::optional<MonoTime> EventLoop::NextTimerDue() const {
    if (timers_.empty()) return std::nullopt;
    return timers_.begin()->first;
}

bool EventLoop::ProcessPendingEvents() {
    if (outside_) outside_->ProcessPending();
    return RunNoWait();
}

bool EventLoop::RunNoWait() {
    bool ran = false;
    {
        DepthScope scope(depth_);
        ran = RunPosted();
        ran = RunReadyFds(0) || ran;
        ran = RunDueTimers() || ran;
    }
    ReleaseRetired();
    return ran;
}

int EventLoop::BackendTimeout() const {
    if (!posted_.empty()) return 0;
    std::optional<MonoTime> due = NextTimerDue();
    if (!due) return -1;
    return MillisecondsUntil(*due);
}

int EventLoop::MillisecondsUntil(MonoTime when) const {
    MonoTime now = clock_.Monotonic();
    if (when <= now) return 0;
    auto left = std::chrono::duration_cast<Milliseconds>(when - now).count();
    // Round up so a timer is never woken a hair early and busy-polled.
    if (when > now + Milliseconds(left)) ++left;
    return static_cast<int>(std::min<long long>(left, std::numeric_limits<int>::max()));
}

void EventLoop::ReleaseAtSafePoint(std::shared_ptr<void> object) {
    if (depth_ > 0) retired_.push_back(std::move(object));
}

void EventLoop::ReleaseRetired() {
    // A destructor run here may retire more; those go too.
    while (depth_ == 0 && !retired_.empty()) {
        std::vector<std::shared_ptr<void>> batch;
        batch.swap(retired_);
    }
}

bool EventLoop::WaitOnce(std::optional<MonoTime> limit) {
    std::optional<MonoTime> wake = NextTimerDue();
    if (limit && (!wake || *limit < *wake)) wake = limit;
    if (clock_.IsManual()) {
        if (!posted_.empty()) return ProcessPendingEvents();
        bool ran = false;
        {
            DepthScope scope(depth_);
            ran = RunReadyFds(0);
        }
        if (!ran && wake) {
            clock_.AdvanceTo(*wake);
        } else if (!ran) {
            // Nothing will ever fall due: only a descriptor can end the wait.
            DepthScope scope(depth_);
            ran = RunReadyFds(kMaxBlockMs);
        }
        if (ran) {
            ReleaseRetired();
            return true;
        }
        return ProcessPendingEvents();
    }
    // Calls are posted only from this thread, before the wait begins: with
    // nothing posted and nothing due, only a descriptor can end the wait, so
    // the loop sleeps until one is ready instead of waking to look.
    int timeoutMs = -1;
    if (!posted_.empty()) {
        timeoutMs = 0;
    } else if (wake) {
        timeoutMs = MillisecondsUntil(*wake);
    }
    if (outside_) {
        // The outside loop sleeps for both: it wakes on this loop's descriptor.
        outside_->Wait(timeoutMs);
        return ProcessPendingEvents();
    }
    bool ran;
    {
        DepthScope scope(depth_);
        ran = RunReadyFds(timeoutMs);
    }
    return ProcessPendingEvents() || ran;
}

void EventLoop::Run() {
    quit_ = false;
    while (!quit_) WaitOnce(std::nullopt);
}

bool EventLoop::RunUntil(const std::function<bool()>& done, std::optional<MonoTime> deadline) {
    ProcessPendingEvents();
    while (!done()) {
        if (deadline && clock_.Monotonic() >= *deadline) return false;
        if (quit_) return done();
        WaitOnce(deadline);
    }
    return true;
}

void EventLoop::RunFor(std::chrono::nanoseconds duration) {
    MonoTime deadline = clock_.Monotonic() + duration;
    RunUntil([] { return false; }, deadline);
    ProcessPendingEvents();
}

}  // namespace tarn
