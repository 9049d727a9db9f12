#pragma once
#include <string>

namespace tarn {

// Where the QuickBooks commands leave their diagnostic records: a history
// record (while history is on) and the status file. Both are silent on failure.
class DiagnosticLog {
public:
    virtual ~DiagnosticLog() = default;

    // A free-text history record (header, then the text) while History is on.
    virtual void WriteHistoryFile(const std::string& sText) = 0;
    // Rewrites status.txt with two lines: the date-time and the text.
    virtual void WriteStatusFile(const std::string& sText) = 0;
};

}  // namespace tarn
