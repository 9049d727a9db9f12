#include "transport/ResponseFile.h"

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
    return prepared_ ? std::move(prepared_) : std::make_unique<ReplacingFile>(fileName_);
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
