#include "app/HistoryFiles.h"

#include <sys/stat.h>

#include "platform/DateTimeText.h"
#include "platform/ProgramVersion.h"
#include "app/MainFields.h"
#include "util/cFileIO.h"

namespace tarn {

namespace {

const char* TrueFalse(bool value) { return value ? "True" : "False"; }

}  // namespace

const std::string HistoryFiles::Separator(60, '=');

std::vector<std::string> HistoryFiles::HeaderItems() const {
    return {"Version: " + ProgramVersion::Text(), "Communication Type:" + std::to_string(fields_.CommType),
            std::string("Socket:") + TrueFalse(fields_.SocketWatch),
            std::string("Folder:") + TrueFalse(fields_.FolderWatch),
            Separator};
}

std::string HistoryFiles::Header() const {
    std::string header;
    for (const std::string& item : HeaderItems()) {
        if (!header.empty()) header += FieldMark;
        header += item;
    }
    return header;
}

std::string HistoryFiles::BaseName(DateTime when) {
    std::string name;
    for (char c : DateTimeText(when)) {
        if (c == '/') {
            name += '0';
        } else if (c != ':' && c != ' ') {
            name += c;
        }
    }
    return name;
}

bool HistoryFiles::Exists(const std::string& fileName) const {
    struct stat info {};
    return lstat((fields_.HistPath + "/" + fileName).c_str(), &info) == 0;
}

std::string HistoryFiles::FreeFileName(const std::string& base) const {
    std::string name = base + ".txt";
    for (int copy = 2; Exists(name); ++copy) {
        name = base + "-" + std::to_string(copy) + ".txt";
    }
    return name;
}

void HistoryFiles::Write(const std::string& fileName, std::string& record) const {
    cFileIO file;
    file.SetPrivate(true);
    file.SetFullFileName(fields_.HistPath + "/" + fileName);
    std::optional<std::string> notice;
    if (file.OpenFile(file.FullFileName(), "W")) {
        file.WriteData(record, -1, "A");
        // Taken before the close, which clears the write's error.
        notice = notice_.After(file, "the history file");
        std::string why;
        int32_t number = 0;
        if (file.ReadErrorHandler(why, number)) {
            file.DeleteFile();  // an empty or partial record would pass for a whole one
        } else {
            file.CloseFile();
        }
    } else {
        notice = notice_.After(file, "the history file");
    }
    if (notice && report_) report_(*notice);
}

}  // namespace tarn
