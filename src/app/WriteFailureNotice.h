#pragma once
#include <optional>
#include <string>

namespace tarn {

class cFileIO;

// Says once that a log cannot be written: after a write that failed, the
// status line to show; nothing while it goes on failing, and nothing again
// until a write has worked since.
class WriteFailureNotice {
public:
    // After a write through `file` of `what` ("the history file").
    std::optional<std::string> After(const cFileIO& file, const std::string& what);

private:
    bool failing_ = false;
};

}  // namespace tarn
