#include "util/ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <filesystem>

namespace tarn {

namespace {

constexpr const char* kTempMark = ".tmp-";

// The hidden name of `name` with `suffix`, cut to fit a file name.
std::string TempName(const std::string& name, const std::string& suffix) {
    std::string stem = "." + name;
    if (stem.size() + suffix.size() > NAME_MAX) stem.resize(NAME_MAX - suffix.size());
    return stem + suffix;
}

// The suffix (".tmp-PID-N") of a hidden file name of ours, with its PID;
// empty when `file` is no such name.
std::string TempSuffix(const std::string& file, pid_t& pid) {
    const size_t at = file.rfind(kTempMark);
    if (file.empty() || file[0] != '.' || at == std::string::npos || at == 0) return {};
    const std::string rest = file.substr(at + std::char_traits<char>::length(kTempMark));
    const size_t dash = rest.find('-');
    const auto digits = [](const std::string& text) {
        return !text.empty() && text.size() < 10 && text.find_first_not_of("0123456789") == std::string::npos;
    };
    if (dash == std::string::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1))) return {};
    pid = static_cast<pid_t>(std::stol(rest.substr(0, dash)));
    return file.substr(at);
}

// A hidden file of this PID cannot be in use by a writer any more.
bool Abandoned(pid_t pid) { return pid == getpid() || (kill(pid, 0) != 0 && errno == ESRCH); }

}  // namespace

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        // Cut, so that the name of a long target still fits the folder's limit.
        temp_ = folder + TempName(name, kTempMark + std::to_string(getpid()) + "-" + std::to_string(attempt));
        fd_ = open(temp_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd_ < 0 && errno != EEXIST) break;
    }
}

ReplacingFile::~ReplacingFile() {
    if (fd_ >= 0) {
        close(fd_);
        unlink(temp_.c_str());
    }
}

void ReplacingFile::Write(const std::string& line) {
    buffer_ += line;
    buffer_ += "\r\n";
    if (buffer_.size() >= kFlushAt) Flush();
}

void ReplacingFile::WriteBytes(std::string_view bytes) {
    if (bytes.size() < kFlushAt) {
        buffer_.append(bytes);
        if (buffer_.size() >= kFlushAt) Flush();
        return;
    }
    Flush();
    WriteOut(bytes);
}

bool ReplacingFile::Commit() {
    Flush();
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!closed && error_ == 0) error_ = errno;
    if (!failed_ && closed) {
        if (beforeReplace_) beforeReplace_();
        if (rename(temp_.c_str(), target_.c_str()) == 0) return true;
        error_ = errno;
    }
    unlink(temp_.c_str());
    errno = error_;
    return false;
}

std::optional<std::string> ReplacingFile::Leftover(const std::string& target) {
    const std::filesystem::path path(target);
    const std::string name = path.filename().string();
    std::optional<std::string> newest;
    timespec newestTime{};
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path(), error)) {
        const std::string file = entry.path().filename().string();
        pid_t pid = 0;
        const std::string suffix = TempSuffix(file, pid);
        struct stat info {};
        if (suffix.empty() || file != TempName(name, suffix) || !Abandoned(pid)) continue;
        if (lstat(entry.path().c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
        const timespec& time = info.st_mtim;
        if (newest && (time.tv_sec < newestTime.tv_sec ||
                       (time.tv_sec == newestTime.tv_sec && time.tv_nsec <= newestTime.tv_nsec)))
            continue;
        newest = entry.path().string();
        newestTime = time;
    }
    return newest;
}

int ReplacingFile::RemoveLeftovers(const std::string& folder) {
    int removed = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        pid_t pid = 0;
        if (TempSuffix(entry.path().filename().string(), pid).empty() || !Abandoned(pid)) continue;
        if (entry.symlink_status(error).type() == std::filesystem::file_type::regular &&
            unlink(entry.path().c_str()) == 0)
            ++removed;
    }
    return removed;
}

void ReplacingFile::Flush() {
    WriteOut(buffer_);
    buffer_.clear();
}

void ReplacingFile::WriteOut(std::string_view bytes) {
    size_t done = 0;
    while (!failed_ && done < bytes.size()) {
        const ssize_t written = write(fd_, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed_ = true;
            error_ = written < 0 ? errno : ENOSPC;
        }
        else done += static_cast<size_t>(written);
    }
}

}  // namespace tarn
