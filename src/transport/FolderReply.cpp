#include "transport/FolderReply.h"

#include "transport/ResponseFile.h"
#include "transport/TransportHost.h"

namespace tarn {

FolderReply::FolderReply(std::string sResponseFile, XmlLayout& layout, TransportHost& host)
    : responseFile_(std::move(sResponseFile)), layout_(layout), host_(host) {}

void FolderReply::Answer(float result, std::string& sOutXML) {
    if (!ResponseFile(responseFile_).WriteAnswer(layout_, result, sOutXML))
        host_.AddStatus("Unable to write the response file " + responseFile_);
}

void FolderReply::LoadingNotice() { ResponseFile(responseFile_).WriteError(LoadingCode, LoadingMessage); }

}  // namespace tarn
