#pragma once
#include <functional>
#include <memory>
#include <string>

namespace tarn {

class ReplacingFile;
class XmlLayout;

// A response file of the folder transport. It appears whole: its text is
// written under a temporary hidden name in the response folder that does not
// match "*.trn" and then renamed over the final name, so a client polling
// the response folder never reads half an answer, and an older response of
// the same name is replaced.
class ResponseFile {
public:
    explicit ResponseFile(std::string sFileName);
    ~ResponseFile();

    // Opens the hidden file the next answer or error form is written to, so
    // that a request is taken only when its answer can be written; false
    // (errno says why) when the folder cannot be written.
    bool Prepare();

    // The dispatcher's answer: for a result of 0 the response text laid out
    // one element per line (sOutXML loses its LF characters); otherwise the
    // error form with the result as its code. A failure whose number comes
    // out below 0 (a back-end error outside QuickBooks' own range) is an
    // error all the same. Answers whether the file was written.
    bool WriteAnswer(XmlLayout& layout, float result, std::string& sOutXML);
    // The two-line error form: "ERROR " and the code, then the message. It
    // replaces the file as a whole, as an answer does (a link in its place is
    // replaced, never written through); answers whether it was written.
    bool WriteError(const std::string& sCode, const std::string& sMessage);
    // The bytes of the file `sFile` (an answer laid out before), copied in
    // pieces; answers whether the response file now holds them all.
    bool WriteCopyOf(const std::string& sFile);
    // A step taken by the next write once its hidden file is complete, just
    // before it replaces the response file (ReplacingFile::SetBeforeReplace).
    void SetBeforeReplace(std::function<void()> step) { beforeReplace_ = std::move(step); }

private:
    // The prepared hidden file, handed over; a new one when none was prepared.
    std::unique_ptr<ReplacingFile> TakeFile();

    std::string fileName_;
    std::unique_ptr<ReplacingFile> prepared_;
    std::function<void()> beforeReplace_;
};

}  // namespace tarn
