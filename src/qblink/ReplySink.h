#pragma once
#include <string>

namespace tarn {

// How the gateway reaches the client a request came from. A transport makes
// one for every request it hands on; the dispatcher, the session and the
// loading watchdog reach the client only through it.
class ReplySink {
public:
    virtual ~ReplySink() = default;

    // Hands the client its answer: `result` 0 with the response text, or an
    // error number with its message (the dispatcher's result). sOutXML may be
    // changed on the way (a response file's layout drops its LF characters;
    // a socket reply takes the text over).
    virtual void Answer(float result, std::string& sOutXML) = 0;
    // Tells the client QuickBooks is still loading; the answer follows later.
    virtual void LoadingNotice() = 0;
    // The client is still there to be answered (a socket client may have gone).
    virtual bool ClientPresent() const = 0;
};

}  // namespace tarn
