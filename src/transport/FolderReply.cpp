#include "transport/FolderReply.h"

#include "transport/ResponseFile.h"

namespace tarn {

FolderReply::FolderReply(std::string sResponseFile, XmlLayout& layout)
    : responseFile_(std::move(sResponseFile)), answerFile_(responseFile_), layout_(layout) {}

void FolderReply::Answer(float result, std::string& sOutXML) {
    unwritten_ = !answerFile_.WriteAnswer(layout_, result, sOutXML);
    if (unwritten_) unwrittenText_ = std::move(sOutXML);
}

void FolderReply::LoadingNotice() { ResponseFile(responseFile_).WriteError(LoadingCode, LoadingMessage); }

}  // namespace tarn
