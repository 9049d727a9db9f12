#include "transport/clsWatchFolder.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/EventLoop.h"
#include "ui/UiPorts.h"

namespace tarn {

namespace {

timespec Now() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    return now;
}

bool Later(const timespec& a, const timespec& b) {
    return a.tv_sec != b.tv_sec ? a.tv_sec > b.tv_sec : a.tv_nsec > b.tv_nsec;
}

}  // namespace

clsWatchFolder::clsWatchFolder(EventLoop& loop, UiPorts& ui, int quietMs)
    : loop_(loop), ui_(ui), quietMs_(quietMs), watch_(loop), quiet_(loop, std::max(quietMs, 1), false) {
    quiet_.SetHandler([this] {
        quiet_.SetEnabled(false);
        RaiseFolderChanged();
    });
}

clsWatchFolder::~clsWatchFolder() { WatchStop(); }

bool clsWatchFolder::WatchFolder(const std::string& FolderName) {
    if (stopRequested_) return false;
    folderName_ = FolderName;
    reportedSince_ = Now();
    bool started = watch_.Start(FolderName, [this](const std::vector<FolderChange>& changes) { OnChanges(changes); });
    if (!started) ui_.MessageBox("Fatal Error: Unable to start watching the folder: " + FolderName, MsgButtons::OK,
                                 "Tarn Server");
    return started;
}

void clsWatchFolder::WatchStop() {
    stopRequested_ = true;
    quiet_.SetEnabled(false);
    watch_.Stop();
}

bool clsWatchFolder::IsBeingWritten(const std::string& name) {
    watch_.DeliverPending();
    if (beingWritten_.count(name) != 0) return true;
    if (finished_.count(name) != 0) return false;
    // Neither made nor finished as far as the changes tell: there since
    // before they were reported, or made so recently that its creation is
    // not queued yet.
    struct stat status {};
    if (stat((folderName_ + "/" + name).c_str(), &status) != 0) return false;
    return Later(status.st_ctim, reportedSince_);
}

void clsWatchFolder::CatchUp() {
    catchingUp_ = true;
    watch_.DeliverPending();
    catchingUp_ = false;
}

bool clsWatchFolder::TakeIn(const std::vector<FolderChange>& changes) {
    using Kind = FolderChange::Kind;
    bool passWanted = false;
    for (const FolderChange& change : changes) {
        switch (change.What) {
            case Kind::Created:
            case Kind::Written:
                // The writer is at work; its close will call for the pass.
                beingWritten_.insert(change.Name);
                finished_.erase(change.Name);
                break;
            case Kind::ClosedAfterWrite:
            case Kind::MovedIn:
                beingWritten_.erase(change.Name);
                finished_.insert(change.Name);
                passWanted = true;
                break;
            case Kind::MovedOut:
            case Kind::Deleted:
                beingWritten_.erase(change.Name);
                finished_.erase(change.Name);
                passWanted = true;
                break;
            case Kind::WatchEnded:
                watchEnded_ = true;
                passWanted = true;
                break;
            case Kind::Overflow:
                // Changes were dropped: what was made by now is taken as it stands.
                reportedSince_ = Now();
                passWanted = true;
                break;
            case Kind::Attributes:
                passWanted = true;
                break;
        }
    }
    return passWanted;
}

void clsWatchFolder::OnChanges(const std::vector<FolderChange>& changes) {
    bool passWanted = TakeIn(changes);
    if (!passWanted || catchingUp_ || stopRequested_ || !FolderChanged) return;
    PassWanted();
}

void clsWatchFolder::PassWanted() {
    const MonoTime now = loop_.GetClock().Monotonic();
    if (!quiet_.Enabled()) firstWaiting_ = now;
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - firstWaiting_).count();
    const long wait = std::min<long>(quietMs_, QuietLimitMs - waited);
    if (wait <= 0) {
        quiet_.SetEnabled(false);
        RaiseFolderChanged();
        return;
    }
    // Every further change starts the quiet time again.
    quiet_.SetInterval(static_cast<int>(wait));
    quiet_.SetEnabled(true);
}

void clsWatchFolder::RaiseFolderChanged() {
    if (stopRequested_ || !FolderChanged) return;
    // The handler may destroy us: keep what the call needs.
    auto handler = FolderChanged;
    std::string folder = folderName_;
    handler(folder);
}

}  // namespace tarn
