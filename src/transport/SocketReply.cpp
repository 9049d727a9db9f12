#include "transport/SocketReply.h"

#include "transport/SocketCodec.h"
#include "transport/SocketTransport.h"

namespace tarn {

void SocketReply::Answer(float result, std::string& sOutXML) {
    if (!ClientPresent()) {
        transport_.CommLog(sckIndex_, "Connection ended while its request was answered: the answer is dropped");
        return;
    }
    transport_.SendReply(sckIndex_, result, std::move(sOutXML));
}

void SocketReply::LoadingNotice() {
    if (ClientPresent()) transport_.Send(sckIndex_, SocketCodec::LoadingNotice());
}

bool SocketReply::ClientPresent() const { return transport_.ReplyGoesOn(); }

}  // namespace tarn
