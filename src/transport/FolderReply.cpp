#include "transport/FolderReply.h"

#include "transport/ResponseFile.h"
#include "transport/TransportHost.h"

namespace tarn {

FolderReply::FolderReply(std::string sResponseFile, XmlLayout& layout, TransportHost& host)
    : responseFile_(std::move(sResponseFile)), answerFile_(responseFile_), layout_(layout), host_(host) {}

void FolderReply::Answer(float result, std::string& sOutXML) {
    const std::string text = sOutXML;  // the layout changes sOutXML
    unwritten_ = !answerFile_.WriteAnswer(layout_, result, sOutXML);
    if (!unwritten_) return;
    unwrittenText_ = text;
    host_.AddStatus("Unable to write the response file " + responseFile_ +
                    ": the answer is kept and written once the Response Folder takes it");
}

void FolderReply::LoadingNotice() { ResponseFile(responseFile_).WriteError(LoadingCode, LoadingMessage); }

}  // namespace tarn
