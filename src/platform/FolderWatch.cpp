#include "platform/FolderWatch.h"

#include <sys/epoll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/EventLoop.h"

namespace tarn {

namespace {

constexpr uint32_t kWatchedChanges = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_ATTRIB |
                                     IN_MODIFY | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF |
                                     IN_ONLYDIR | IN_EXCL_UNLINK;

// The kinds one inotify event stands for, in the order they happened.
void AppendKinds(const inotify_event& event, std::vector<FolderChange>& out) {
    std::string name = event.len > 0 ? std::string(event.name) : std::string();
    struct Bit {
        uint32_t mask;
        FolderChange::Kind kind;
    };
    static constexpr Bit kBits[] = {
        {IN_CREATE, FolderChange::Kind::Created},
        {IN_MODIFY, FolderChange::Kind::Written},
        {IN_ATTRIB, FolderChange::Kind::Attributes},
        {IN_CLOSE_WRITE, FolderChange::Kind::ClosedAfterWrite},
        {IN_MOVED_FROM, FolderChange::Kind::MovedOut},
        {IN_MOVED_TO, FolderChange::Kind::MovedIn},
        {IN_DELETE, FolderChange::Kind::Deleted},
        {IN_Q_OVERFLOW, FolderChange::Kind::Overflow},
        {IN_DELETE_SELF | IN_MOVE_SELF | IN_IGNORED, FolderChange::Kind::WatchEnded},
    };
    for (const Bit& bit : kBits) {
        if (!(event.mask & bit.mask)) continue;
        // The end of a watch comes as several events (deleted, then ignored).
        if (bit.kind == FolderChange::Kind::WatchEnded && !out.empty() && out.back().What == bit.kind) continue;
        out.push_back({bit.kind, name});
    }
}

}  // namespace

FolderWatch::FolderWatch(EventLoop& loop) : loop_(loop) {}

FolderWatch::~FolderWatch() {
    Stop();
}

bool FolderWatch::Start(const std::string& folder, Handler handler) {
    Stop();
    lastError_.clear();
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) {
        lastError_ = std::strerror(errno);
        return false;
    }
    if (inotify_add_watch(fd, folder.c_str(), kWatchedChanges) < 0) {
        lastError_ = std::strerror(errno);
        close(fd);
        return false;
    }
    fd_ = fd;
    handler_ = std::move(handler);
    loop_.WatchFd(fd_, EPOLLIN, [this](uint32_t) { DeliverPending(); });
    return true;
}

void FolderWatch::Stop() {
    if (fd_ < 0) return;
    loop_.UnwatchFd(fd_);
    close(fd_);
    fd_ = -1;
}

std::vector<FolderChange> FolderWatch::ReadQueued() {
    std::vector<FolderChange> changes;
    alignas(inotify_event) char buffer[16 * 1024];
    while (fd_ >= 0) {
        ssize_t got = read(fd_, buffer, sizeof buffer);
        if (got <= 0) break;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            AppendKinds(*event, changes);
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    return changes;
}

void FolderWatch::DeliverPending() {
    std::vector<FolderChange> changes = ReadQueued();
    if (changes.empty()) return;
    bool ended = changes.back().What == FolderChange::Kind::WatchEnded;
    // Keep the handler alive through the call even if it restarts the watch.
    Handler handler = handler_;
    const Lifetime::Token alive = lifetime_.Watch();
    if (handler) handler(changes);
    if (!alive.Gone() && ended) Stop();
}

}  // namespace tarn
