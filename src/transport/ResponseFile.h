#pragma once
#include <string>

namespace tarn {

class XmlLayout;

// A response file of the folder transport. It appears whole: its text is
// written under a temporary hidden name in the response folder that does not
// match "*.trn" and then renamed over the final name, so a client polling
// the response folder never reads half an answer, and an older response of
// the same name is replaced.
class ResponseFile {
public:
    explicit ResponseFile(std::string sFileName) : fileName_(std::move(sFileName)) {}

    // The dispatcher's answer: for a result of 0 the response text laid out
    // one element per line (sOutXML loses its LF characters); otherwise the
    // error form with the result as its code. A failure whose number comes
    // out below 0 (a back-end error outside QuickBooks' own range) is an
    // error all the same. Answers whether the file was written.
    bool WriteAnswer(XmlLayout& layout, float result, std::string& sOutXML) const;
    // The two-line error form: "ERROR " and the code, then the message. It
    // replaces the file as a whole, as an answer does (a link in its place is
    // replaced, never written through); answers whether it was written.
    bool WriteError(const std::string& sCode, const std::string& sMessage) const;

private:
    std::string fileName_;
};

}  // namespace tarn
