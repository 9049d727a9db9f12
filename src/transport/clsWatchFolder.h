#pragma once
#include <ctime>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/FolderWatch.h"
#include "platform/Timer.h"

namespace tarn {

class EventLoop;
class UiPorts;

// The folder watcher of the folder transport: it watches one folder (not its
// subfolders) and raises FolderChanged when something changed there, from the
// event loop. An object serves one watch only: once stopped it stays stopped.
//
// Unlike a Windows file, a Linux file can be read while its writer still
// writes it. The watcher therefore remembers the names that were created or
// written and not yet closed by their writer (IsBeingWritten); a writer that
// keeps writing raises no FolderChanged, its close or a rename into the
// folder does. A listing may show a file made a moment ago before the system
// has queued its creation: a file changed after the watch began (or after
// the system last dropped changes) counts as being written until its close
// or its rename into the folder has been seen.
//
// FolderChanged waits until the folder has been quiet for the quiet time
// (but no longer than QuietLimitMs after the first change it waits for), so
// that files dropped together, in any order, are all there for one pass and
// are served in name order.
class clsWatchFolder {
public:
    // The longest a change waits for the folder to become quiet.
    static constexpr int QuietLimitMs = 100;

    // `quietMs` 0: FolderChanged is raised as soon as a change calls for a pass.
    clsWatchFolder(EventLoop& loop, UiPorts& ui, int quietMs = 0);
    ~clsWatchFolder();
    clsWatchFolder(const clsWatchFolder&) = delete;
    clsWatchFolder& operator=(const clsWatchFolder&) = delete;

    // Event, raised with the watched folder's path. Its handler may call
    // WatchStop and may even destroy this object.
    std::function<void(const std::string& FolderName)> FolderChanged;

    // Starts watching and returns at once; the changes arrive from the event
    // loop. When the folder cannot be watched, shows "Fatal Error: Unable to
    // start watching the folder: " and the folder name, and answers false.
    bool WatchFolder(const std::string& FolderName);
    // Ends the watch; safe when nothing is watched, and from any handler.
    void WatchStop();

    // Takes in the changes the system has queued by now, without raising
    // FolderChanged, so a caller about to list the folder sees it as it is.
    void CatchUp();
    // The file `name` was created or written since the watch began and its
    // writer has not closed it yet; the changes queued by now are taken in
    // first (those that call for a pass lead to FolderChanged as usual).
    bool IsBeingWritten(const std::string& name);
    // The watched folder itself went away (deleted or moved): no change in
    // that path will be reported any more.
    bool WatchEnded() const { return watchEnded_; }

private:
    // Notes what the changes mean for files being written and answers whether
    // they call for a pass over the folder.
    bool TakeIn(const std::vector<FolderChange>& changes);
    void OnChanges(const std::vector<FolderChange>& changes);
    // Raises FolderChanged now, or once the folder has been quiet long enough.
    void PassWanted();
    void RaiseFolderChanged();

    EventLoop& loop_;
    UiPorts& ui_;
    int quietMs_;
    FolderWatch watch_;
    // Fires once the folder was quiet; enabled while a change waits for it.
    Timer quiet_;
    MonoTime firstWaiting_{};
    std::string folderName_;
    bool stopRequested_ = false;
    bool catchingUp_ = false;
    bool watchEnded_ = false;
    std::set<std::string> beingWritten_;
    // Names closed after writing or moved in since they were last made.
    std::set<std::string> finished_;
    // Since when every change of the folder is reported (the real time of
    // the watch's start or of its last dropped changes).
    timespec reportedSince_{};
};

}  // namespace tarn
