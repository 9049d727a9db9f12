#pragma once
#include <string>

namespace tarn {

// The single-instance markers of one user's session: a lock file that only one
// gateway process can hold, and a listening Unix socket through which a second
// start reaches the first. Both live in a folder only the user can enter:
// $XDG_RUNTIME_DIR/tarn, or ~/.cache/tarn when that variable is not set.
class InstanceMarker {
public:
    static constexpr const char* MutexName = "Tarn_APPLICATION_MUTEX";
    static constexpr const char* WindowName = "Tarn_APPLICATION";

    // The marker folder for the current user and environment.
    static std::string DefaultFolder();

    explicit InstanceMarker(std::string folder = DefaultFolder());
    ~InstanceMarker();
    InstanceMarker(const InstanceMarker&) = delete;
    InstanceMarker& operator=(const InstanceMarker&) = delete;

    // Makes sure of the folder (created with mode 0700, as are missing folders
    // above it; refused when it is not
    // a folder of this user's own that nobody else may enter) and tries to
    // take the lock. True when this process now holds it, false when another
    // process does. Throws std::system_error when the folder or the lock file
    // cannot be used.
    bool IsFirstInstance();
    // Starts listening on the socket (replacing a stale one; only the lock
    // holder may). Returns the non-blocking listening descriptor, owned here.
    int MarkMainWindow();
    // Connects to the socket of the instance that holds the lock: a blocking
    // descriptor the caller owns, or -1 when nobody answers there.
    int ConnectToPrevious() const;
    // Stops listening and removes the socket, then gives up the lock. The lock
    // file itself stays, so that two later starts can never both hold it.
    void ReleaseInstance();

    const std::string& Folder() const { return folder_; }
    std::string LockPath() const;
    std::string SocketPath() const;
    int ListenFd() const { return listenFd_; }

private:
    void EnsureFolder() const;

    std::string folder_;
    int lockFd_ = -1;
    int listenFd_ = -1;
};

}  // namespace tarn
