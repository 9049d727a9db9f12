#include "desktop/QtLoopDriver.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>

namespace tarn {

QtLoopDriver::QtLoopDriver(EventLoop& loop, std::function<void()> quit)
    : loop_(loop), quit_(std::move(quit)), notifier_(loop.BackendFd(), QSocketNotifier::Read) {
    deadline_.setSingleShot(true);
    deadline_.setTimerType(Qt::PreciseTimer);
    waitLimit_.setSingleShot(true);
    waitLimit_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&notifier_, &QSocketNotifier::activated, [this] { Step(); });
    QObject::connect(&deadline_, &QTimer::timeout, [this] { Step(); });
    aboutToBlock_ = QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock,
                                     [this] { Rearm(); });
    loop_.SetOutsideLoop(this);
    Rearm();
}

QtLoopDriver::~QtLoopDriver() {
    QObject::disconnect(aboutToBlock_);
    loop_.SetOutsideLoop(nullptr);
}

void QtLoopDriver::Step() {
    ++steps_;
    loop_.RunNoWait();
    Rearm();
}

void QtLoopDriver::Rearm() {
    if (loop_.QuitRequested()) {
        deadline_.stop();
        if (!quitSent_ && quit_) {
            quitSent_ = true;
            quit_();
        }
        return;
    }
    int timeout = loop_.BackendTimeout();
    if (timeout < 0) {
        deadline_.stop();
    } else if (!deadline_.isActive() || deadline_.remainingTime() > timeout) {
        deadline_.start(timeout);
    }
}

void QtLoopDriver::ProcessPending() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

void QtLoopDriver::Wait(int timeoutMs) {
    // The limit only has to wake Qt; the gateway loop's own pass follows.
    if (timeoutMs >= 0) waitLimit_.start(timeoutMs);
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    waitLimit_.stop();
}

}  // namespace tarn
