#pragma once
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// Output to a hidden file beside the target ("." + name + ".tmp-PID-N", the
// name cut to fit the 255-byte limit of a file name) that
// replaces the target only once everything was written, so a reader never
// sees half a file and a link in the target's place is replaced, never
// written through. Without a Commit the hidden file is removed.
class ReplacingFile {
public:
    explicit ReplacingFile(const std::string& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // False when the folder cannot be written; nothing is then written.
    bool IsOpen() const { return fd_ >= 0; }
    // Appends the line and CR LF.
    void Write(const std::string& line);
    // Appends the bytes as they are; a large piece is written straight from
    // the caller's memory.
    void WriteBytes(std::string_view bytes);
    // True when the target now holds everything written; otherwise errno
    // says why (the first write that failed, the close or the rename).
    bool Commit();
    // A step Commit takes once everything was written and the hidden file
    // closed, just before it replaces the target (a journal's mark that the
    // hidden file is complete).
    void SetBeforeReplace(std::function<void()> step) { beforeReplace_ = std::move(step); }

    // The newest hidden file that a process no longer running (or this
    // one) left for `target`, complete or not; nullopt when there is none.
    // Meant for the start, before this process makes one of its own there.
    static std::optional<std::string> Leftover(const std::string& target);
    // Removes the hidden files that processes no longer running (or this
    // one) left in `folder`; how many. Meant for the start, as Leftover.
    static int RemoveLeftovers(const std::string& folder);

private:
    static constexpr size_t kFlushAt = 1 << 16;

    void Flush();
    void WriteOut(std::string_view bytes);

    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool failed_ = false;
    int error_ = 0;
    std::string buffer_;
    std::function<void()> beforeReplace_;
};

}  // namespace tarn
