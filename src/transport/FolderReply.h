#pragma once
#include <functional>
#include <string>

#include "qblink/ReplySink.h"
#include "transport/ResponseFile.h"

namespace tarn {

class XmlLayout;

// The reply sink of a folder request: its response file in the response
// folder. The answer is the laid-out response or the two-line error form;
// the loading notice is the error form with code 99. A folder client never
// goes away: it polls the response folder.
class FolderReply : public ReplySink {
public:
    FolderReply(std::string sResponseFile, XmlLayout& layout);

    // Opens the hidden file the answer goes to: false (errno says why) when
    // the response folder cannot be written, and the request is not to be
    // taken yet.
    bool Prepare() { return answerFile_.Prepare(); }

    // Runs `step` once the answer's hidden file is complete, just before it
    // replaces the response file.
    void SetBeforeReplace(std::function<void()> step) { answerFile_.SetBeforeReplace(std::move(step)); }
    // An answer that cannot be written is kept (Unwritten) for the transport
    // to keep and write later: the work it answers is done, so it is never
    // dropped. sOutXML is taken over then.
    void Answer(float result, std::string& sOutXML) override;
    bool Unwritten() const { return unwritten_; }
    // The answer's text, without its LF characters (laid out the same), when
    // it was not written.
    std::string& UnwrittenText() { return unwrittenText_; }
    void LoadingNotice() override;
    bool ClientPresent() const override { return true; }

    static constexpr const char* LoadingCode = "99";
    static constexpr const char* LoadingMessage = "Loading Quickbooks";

private:
    std::string responseFile_;
    ResponseFile answerFile_;
    XmlLayout& layout_;
    bool unwritten_ = false;
    std::string unwrittenText_;
};

}  // namespace tarn
