#pragma once
#include <QSocketNotifier>
#include <QTimer>
#include <functional>

#include "platform/EventLoop.h"

namespace tarn {

// Runs the gateway's event loop inside Qt's. Qt's loop sleeps for both: a
// QSocketNotifier wakes it when the gateway loop's epoll descriptor is
// readable, a single-shot QTimer at the gateway loop's next deadline, armed
// anew each time Qt is about to block. Either gives the gateway loop one
// no-wait step. The other way round, the gateway loop's nested passes run
// Qt's pending events and its nested waits sleep in Qt (as the OutsideLoop),
// so the window repaints while the gateway waits. Nothing polls.
class QtLoopDriver : public EventLoop::OutsideLoop {
public:
    // `quit` runs once the gateway loop has been told to quit.
    QtLoopDriver(EventLoop& loop, std::function<void()> quit);
    ~QtLoopDriver() override;
    QtLoopDriver(const QtLoopDriver&) = delete;
    QtLoopDriver& operator=(const QtLoopDriver&) = delete;

    void ProcessPending() override;
    void Wait(int timeoutMs) override;

    // How many steps the driver has given the gateway loop (for tests).
    int Steps() const { return steps_; }

private:
    void Step();
    // Before Qt blocks: quits, or arms the timer for the next deadline.
    void Rearm();

    EventLoop& loop_;
    std::function<void()> quit_;
    QSocketNotifier notifier_;
    QTimer deadline_;
    QTimer waitLimit_;
    QMetaObject::Connection aboutToBlock_;
    bool quitSent_ = false;
    int steps_ = 0;
};

}  // namespace tarn
