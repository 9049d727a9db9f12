#pragma once
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/Lifetime.h"

namespace tarn {

class EventLoop;

// One change in a watched folder, as inotify reports it. `Name` is the entry's
// name without path; it is empty for changes of the folder itself.
struct FolderChange {
    enum class Kind {
        Created,          // a name appeared (file or subfolder created, hard link)
        Deleted,          // a name was removed
        MovedOut,         // renamed away (the old name of a rename)
        MovedIn,          // renamed into place (the new name of a rename)
        Attributes,       // mode, owner, times changed
        Written,          // data written
        ClosedAfterWrite, // a writer closed the file
        Overflow,         // the kernel dropped changes; the folder must be rescanned
        WatchEnded,       // the folder was deleted or moved away; no more changes follow
    };
    Kind What;
    std::string Name;
};

// Watches one folder (not its subfolders) with inotify as a source of the
// event loop. Each time the loop finds changes queued, the handler gets all
// of them in the order they happened. The handler may stop or even destroy
// the watch; nothing of it is touched afterwards.
class FolderWatch {
public:
    using Handler = std::function<void(const std::vector<FolderChange>& changes)>;

    explicit FolderWatch(EventLoop& loop);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Starts watching `folder`; replaces a watch already running. On failure
    // answers false and LastError() tells why (the system's text).
    bool Start(const std::string& folder, Handler handler);
    // Ends the watch; safe when nothing is watched and from inside the handler.
    void Stop();
    bool Watching() const { return fd_ >= 0; }
    const std::string& LastError() const { return lastError_; }

    // Delivers the changes queued by now without waiting for the loop, so a
    // caller about to list the folder knows about everything that led to it.
    void DeliverPending();

private:
    std::vector<FolderChange> ReadQueued();

    EventLoop& loop_;
    int fd_ = -1;
    Handler handler_;
    std::string lastError_;
    // So a delivery can tell the handler destroyed us.
    Lifetime lifetime_;
};

}  // namespace tarn
