#pragma once
#include <functional>
#include <string>
#include <vector>

#include "app/WriteFailureNotice.h"
#include "platform/Clock.h"
#include "util/StringUtil.h"

namespace tarn {

struct MainFields;

// History records in the history folder: their header, their file names and
// how they are written. A record is a list of items separated by field marks
// (byte 254); written, each field mark becomes CR LF.
class HistoryFiles {
public:
    static constexpr char FieldMark = tarn::FieldMark;
    // The separator item: 60 equals signs.
    static const std::string Separator;

    explicit HistoryFiles(const MainFields& fields) : fields_(fields) {}

    // The five header items: version, communication type, socket and folder
    // switches, separator.
    std::vector<std::string> HeaderItems() const;
    // The header items joined by field marks, without a trailing one.
    std::string Header() const;
    // The name a record made at `when` is derived from: the date-time text
    // with "/" turned into "0" and ":" and blanks dropped
    // (12/10/2007 10:35:12 AM gives 1201002007103512AM).
    static std::string BaseName(DateTime when);
    // "<base>.txt", or when a file of that name already exists in the history
    // folder, "<base>-2.txt", "<base>-3.txt", ...: two records made within
    // the same second keep both.
    std::string FreeFileName(const std::string& base) const;
    // Writes the record as the file of that name in the history folder,
    // readable by the gateway's user only (it holds requests and answers).
    // When the file cannot be written whole no file is left and the reporter
    // hears why, once: not again until a record has been written since.
    // The record's field marks become CR LF in place (it is written as it stands, not copied).
    void Write(const std::string& fileName, std::string& record) const;
    void SetFailureReporter(std::function<void(const std::string&)> report) { report_ = std::move(report); }

private:
    bool Exists(const std::string& fileName) const;

    const MainFields& fields_;
    std::function<void(const std::string&)> report_;
    mutable WriteFailureNotice notice_;
};

}  // namespace tarn
