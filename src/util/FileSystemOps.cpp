#include "util/FileSystemOps.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tarn {

namespace {

int WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errno;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return 0;
}

// Copies `from` into the new file `fd`, then flushes it.
int CopyInto(const std::string& from, int fd) {
    const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) {
        return errno;
    }
    int error = 0;
    struct stat info {};
    if (fstat(in, &info) == 0) {
        fchmod(fd, info.st_mode & 07777);
    }
    char buffer[65536];
    for (;;) {
        const ssize_t n = read(in, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            error = n < 0 ? errno : 0;
            break;
        }
        error = WriteAll(fd, buffer, static_cast<size_t>(n));
        if (error != 0) {
            break;
        }
    }
    close(in);
    if (error == 0 && fsync(fd) != 0) {
        error = errno;
    }
    return error;
}

std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Copies to a temporary file beside `to`, then puts it in place: replacing
// `to`, or failing with EEXIST when `to` exists and `replace` is false.
int CopyThroughTemporary(const std::string& from, const std::string& to, bool replace) {
    std::string temporary = to + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return errno;
    }
    int error = CopyInto(from, fd);
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0) {
        const int placed = replace ? rename(temporary.c_str(), to.c_str())
                                   : renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
        error = placed == 0 ? 0 : errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
    }
    return error;
}

// An absolute path written as a file URI path: bytes outside the unreserved
// set are percent-encoded.
std::string UriPath(const std::string& path) {
    static const char* hex = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char c : path) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '/' || c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 15];
        }
    }
    return encoded;
}

std::string TrashFolder() {
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    if (dataHome != nullptr && dataHome[0] == '/') {
        return std::string(dataHome) + "/Trash";
    }
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/Trash";
}

std::string AbsolutePath(const std::string& path) {
    char folder[PATH_MAX];
    if (realpath(FolderOf(path).c_str(), folder) == nullptr) {
        return path;
    }
    const std::string base(folder);
    return (base == "/" ? "" : base) + "/" + BaseName(path);
}

std::string DeletionDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

}  // namespace

int FileSystemOps::MakeFolders(const std::string& folder, mode_t mode) {
    struct stat info {};
    // The common case: it is there, and nothing needs to be made.
    if (stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return 0;
    int error = 0;
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty() && mkdir(part.c_str(), mode) != 0 && errno != EEXIST) {
            error = errno;
        }
        if (slash == std::string::npos) {
            break;
        }
    }
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode) ? 0 : (error != 0 ? error : ENOTDIR);
}

int FileSystemOps::MoveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    const int error = errno;
    if (error != EXDEV) {
        return error;
    }
    const int copied = CopyThroughTemporary(from, to, false);
    if (copied != 0) {
        return copied;
    }
    return unlink(from.c_str()) == 0 ? 0 : errno;
}

int FileSystemOps::CopyReplacing(const std::string& from, const std::string& to) {
    return CopyThroughTemporary(from, to, true);
}

int FileSystemOps::MoveToTrash(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        return errno;
    }
    const std::string trash = TrashFolder();
    if (const int error = MakeFolders(trash + "/files"); error != 0) {
        return error;
    }
    if (const int error = MakeFolders(trash + "/info"); error != 0) {
        return error;
    }
    const std::string absolute = AbsolutePath(path);
    const std::string base = BaseName(absolute);
    for (int n = 1; n < 10000; ++n) {
        const std::string name = n == 1 ? base : base + "." + std::to_string(n);
        const std::string infoPath = trash + "/info/" + name + ".trashinfo";
        const int fd = open(infoPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) {
                continue;
            }
            return errno;
        }
        const std::string record = "[Trash Info]\nPath=" + UriPath(absolute) + "\nDeletionDate=" + DeletionDate() + "\n";
        int error = WriteAll(fd, record.data(), record.size());
        if (close(fd) != 0 && error == 0) {
            error = errno;
        }
        if (error == 0) {
            error = MoveNoReplace(path, trash + "/files/" + name);
        }
        if (error == EEXIST) {
            unlink(infoPath.c_str());
            continue;
        }
        if (error != 0) {
            unlink(infoPath.c_str());
        }
        return error;
    }
    return EEXIST;
}

}  // namespace tarn
