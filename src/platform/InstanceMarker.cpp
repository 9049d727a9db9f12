#include "platform/InstanceMarker.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace tarn {

namespace {

[[noreturn]] void Fail(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

sockaddr_un SocketAddress(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) {
        errno = ENAMETOOLONG;
        Fail("socket path " + path);
    }
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

std::string HomeFolder() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && *home != '\0') return home;
    const passwd* user = getpwuid(getuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "/";
}

}  // namespace

std::string InstanceMarker::DefaultFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime != nullptr && *runtime != '\0') return std::string(runtime) + "/tarn";
    // Not a folder in /tmp: another user could make it first and keep the
    // gateway from ever starting.
    return HomeFolder() + "/.cache/tarn";
}

InstanceMarker::InstanceMarker(std::string folder) : folder_(std::move(folder)) {}

InstanceMarker::~InstanceMarker() { ReleaseInstance(); }

std::string InstanceMarker::LockPath() const { return folder_ + "/" + MutexName; }
std::string InstanceMarker::SocketPath() const { return folder_ + "/" + WindowName; }

void InstanceMarker::EnsureFolder() const {
    // Missing folders above it are made private too (~/.cache on a new account).
    for (size_t slash = folder_.find('/', 1); slash != std::string::npos; slash = folder_.find('/', slash + 1)) {
        const std::string above = folder_.substr(0, slash);
        if (mkdir(above.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir " + above);
    }
    if (mkdir(folder_.c_str(), 0700) != 0 && errno != EEXIST) Fail("mkdir " + folder_);
    struct stat info {};
    if (lstat(folder_.c_str(), &info) != 0) Fail("lstat " + folder_);
    if (!S_ISDIR(info.st_mode) || info.st_uid != getuid()) {
        errno = EPERM;
        Fail(folder_ + " is not a folder of this user");
    }
    // Another user must never reach the lock or the socket.
    if ((info.st_mode & 077) != 0 && chmod(folder_.c_str(), 0700) != 0) Fail("chmod " + folder_);
}

bool InstanceMarker::IsFirstInstance() {
    if (lockFd_ >= 0) return true;
    EnsureFolder();
    int fd = open(LockPath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) Fail("open " + LockPath());
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        close(fd);
        if (error == EWOULDBLOCK) return false;
        errno = error;
        Fail("flock " + LockPath());
    }
    // The holder's process id, for an operator who looks.
    std::string pid = std::to_string(getpid()) + "\n";
    bool noted = ftruncate(fd, 0) == 0 && write(fd, pid.data(), pid.size()) == static_cast<ssize_t>(pid.size());
    (void)noted;  // the id is a courtesy; the lock is what counts
    lockFd_ = fd;
    return true;
}

int InstanceMarker::MarkMainWindow() {
    if (listenFd_ >= 0) return listenFd_;
    if (lockFd_ < 0) {
        errno = EPERM;
        Fail("listening without holding " + LockPath());
    }
    sockaddr_un address = SocketAddress(SocketPath());
    unlink(SocketPath().c_str());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) Fail("socket");
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 || chmod(SocketPath().c_str(), 0600) != 0 ||
        listen(fd, 16) != 0) {
        int error = errno;
        close(fd);
        errno = error;
        Fail("listen on " + SocketPath());
    }
    listenFd_ = fd;
    return fd;
}

int InstanceMarker::ConnectToPrevious() const {
    sockaddr_un address = SocketAddress(SocketPath());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

void InstanceMarker::ReleaseInstance() {
    if (listenFd_ >= 0) {
        close(listenFd_);
        listenFd_ = -1;
        unlink(SocketPath().c_str());
    }
    if (lockFd_ >= 0) {
        close(lockFd_);
        lockFd_ = -1;
    }
}

}  // namespace tarn
