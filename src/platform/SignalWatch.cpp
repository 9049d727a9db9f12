#include "platform/SignalWatch.h"

#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "platform/EventLoop.h"

namespace tarn {

SignalWatch::SignalWatch(EventLoop& loop, std::initializer_list<int> signals, Handler handler)
    : loop_(loop), handler_(std::move(handler)) {
    sigset_t mask;
    sigemptyset(&mask);
    for (int signal : signals) sigaddset(&mask, signal);
    if (sigprocmask(SIG_BLOCK, &mask, &previousMask_) != 0)
        throw std::system_error(errno, std::generic_category(), "sigprocmask");
    fd_ = signalfd(-1, &mask, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        int error = errno;
        sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
        throw std::system_error(error, std::generic_category(), "signalfd");
    }
    loop_.WatchFd(fd_, EPOLLIN, [this](uint32_t) { Read(); });
}

SignalWatch::~SignalWatch() {
    loop_.UnwatchFd(fd_);
    close(fd_);
    sigprocmask(SIG_SETMASK, &previousMask_, nullptr);
}

void SignalWatch::Read() {
    signalfd_siginfo info{};
    while (read(fd_, &info, sizeof(info)) == static_cast<ssize_t>(sizeof(info)))
        handler_(static_cast<int>(info.ssi_signo));
}

}  // namespace tarn
