#include "platform/modShellandWait.h"

#include <signal.h>
#include <spawn.h>
#include <sys/epoll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <ctime>

#include "platform/EventLoop.h"
#include "platform/Timer.h"

extern char** environ;

namespace tarn {

namespace {

constexpr int kPollMs = 100;
constexpr int32_t kSecondsPerDay = 86400;

// Seconds since local midnight of the loop's wall clock, rounded.
int32_t TimeOfDay(const EventLoop& loop) {
    DateTime now = loop.GetClock().Now();
    auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    time_t whole = static_cast<time_t>(std::floor(static_cast<double>(seconds) / 1000.0));
    tm local{};
    localtime_r(&whole, &local);
    double ofDay = local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
                   static_cast<double>(seconds - static_cast<long long>(whole) * 1000) / 1000.0;
    return static_cast<int32_t>(std::lround(ofDay)) % kSecondsPerDay;
}

pid_t Start(const std::vector<std::string>& argv) {
    if (argv.empty()) return -1;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    // The gateway blocks the signals it reads from the loop and ignores a
    // broken pipe; the program must get them as usual.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none, pipe;
    sigemptyset(&none);
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &pipe);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    int failed = posix_spawnp(&pid, args[0], nullptr, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    return failed == 0 ? pid : -1;
}

// Whether the program has ended, or its end can no longer be read.
bool Ended(pid_t pid) {
    int status = 0;
    pid_t got;
    do {
        got = waitpid(pid, &status, WNOHANG);
    } while (got < 0 && errno == EINTR);
    return got != 0;
}

// A program the wait gave up on is reaped from the loop once it ends, so it
// leaves no zombie behind.
void ReapWhenEnded(EventLoop& loop, pid_t pid) {
    const int fd = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    if (fd < 0) return;
    loop.WatchFd(fd, EPOLLIN, [&loop, pid, fd](uint32_t) {
        if (!Ended(pid)) return;
        loop.UnwatchFd(fd);
        close(fd);
    });
}

}  // namespace

bool ShellAndWait(EventLoop& loop, const std::vector<std::string>& argv, int32_t iWaitLimit) {
    int32_t start = TimeOfDay(loop);
    int32_t deadline = 0;
    bool afterMidnight = false;
    if (iWaitLimit > 0) {
        deadline = start + iWaitLimit;
        if (deadline >= kSecondsPerDay) {
            deadline -= kSecondsPerDay;
            afterMidnight = true;
        }
    }
    pid_t pid = Start(argv);
    if (pid < 0) return false;

    bool over = false;
    bool ended = false;
    auto look = [&] {
        if (Ended(pid)) {
            over = ended = true;
            return;
        }
        int32_t now = TimeOfDay(loop);
        if (iWaitLimit != 0 && now > deadline && (!afterMidnight || now < start)) over = true;
    };
    look();
    if (!over) {
        Timer poll(loop, kPollMs, true, look);
        loop.RunUntil([&] { return over || loop.QuitRequested(); });
    }
    if (!ended) ReapWhenEnded(loop, pid);
    return over;
}

}  // namespace tarn
