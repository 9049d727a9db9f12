#pragma once
#include <signal.h>

#include <functional>
#include <initializer_list>

namespace tarn {

class EventLoop;

// Delivers signals as events of the loop instead of interrupting it: the
// signals are blocked for the process and read from a signalfd, so their
// handler runs on the loop's thread between other events, like any other
// event. The previous signal mask comes back when the watch ends.
class SignalWatch {
public:
    using Handler = std::function<void(int signal)>;

    SignalWatch(EventLoop& loop, std::initializer_list<int> signals, Handler handler);
    ~SignalWatch();
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;

private:
    void Read();

    EventLoop& loop_;
    Handler handler_;
    sigset_t previousMask_;
    int fd_ = -1;
};

}  // namespace tarn
