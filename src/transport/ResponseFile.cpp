#include "transport/ResponseFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <vector>

#include "platform/XmlLayout.h"
#include "util/ReplacingFile.h"
#include "util/StringUtil.h"

namespace tarn {

ResponseFile::ResponseFile(std::string sFileName) : fileName_(std::move(sFileName)) {}
ResponseFile::~ResponseFile() = default;

bool ResponseFile::Prepare() {
    prepared_ = std::make_unique<ReplacingFile>(fileName_);
    return prepared_->IsOpen();
}

std::unique_ptr<ReplacingFile> ResponseFile::TakeFile() {
    std::unique_ptr<ReplacingFile> file = prepared_ ? std::move(prepared_) : std::make_unique<ReplacingFile>(fileName_);
    if (beforeReplace_) file->SetBeforeReplace(std::move(beforeReplace_));
    beforeReplace_ = nullptr;
    return file;
}

bool ResponseFile::WriteAnswer(XmlLayout& layout, float result, std::string& sOutXML) {
    if (result != 0) return WriteError(NumberText(result), sOutXML);
    return layout.WriteXML(sOutXML, *TakeFile());
}

bool ResponseFile::WriteError(const std::string& sCode, const std::string& sMessage) {
    const std::unique_ptr<ReplacingFile> file = TakeFile();
    if (!file->IsOpen()) return false;
    file->Write("ERROR " + sCode);
    file->Write(sMessage);
    return file->Commit();
}

}  // namespace tarn

namespace tarn {

bool ResponseFile::WriteCopyOf(const std::string& sFile) {
    const std::unique_ptr<ReplacingFile> file = TakeFile();
    const int in = open(sFile.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0 || !file->IsOpen()) {
        if (in >= 0) close(in);
        return false;
    }
    // In pieces: a kept answer may be as large as any reply.
    std::vector<char> piece(1 << 20);
    ssize_t got = 0;
    while ((got = read(in, piece.data(), piece.size())) > 0) file->WriteBytes({piece.data(), static_cast<size_t>(got)});
    close(in);
    return got == 0 && file->Commit();
}

}  // namespace tarn
