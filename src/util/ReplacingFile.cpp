#include "util/ReplacingFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

namespace tarn {

ReplacingFile::ReplacingFile(const std::string& target) : target_(target) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
        const std::string suffix = ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        // Cut, so that the name of a long target still fits the folder's limit.
        std::string stem = "." + name;
        if (stem.size() + suffix.size() > NAME_MAX) stem.resize(NAME_MAX - suffix.size());
        temp_ = folder + stem + suffix;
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
    if (failed_ || !closed || rename(temp_.c_str(), target_.c_str()) != 0) {
        unlink(temp_.c_str());
        return false;
    }
    return true;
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
        if (written <= 0) failed_ = true;
        else done += static_cast<size_t>(written);
    }
}

}  // namespace tarn
