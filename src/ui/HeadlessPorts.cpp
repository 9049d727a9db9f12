#include "ui/HeadlessPorts.h"

namespace tarn {

MsgAnswer HeadlessPorts::MessageBox(const std::string& sText, MsgButtons buttons, const std::string& sTitle) {
    messages_ << sTitle << ": " << sText << '\n' << std::flush;
    return answers_.AnswerFor(buttons);
}

std::optional<std::string> HeadlessPorts::InputBox(const std::string&, const std::string&,
                                                   const std::string& sDefault) {
    return answers_.Input ? *answers_.Input : sDefault;
}

std::optional<std::string> HeadlessPorts::OpenFileDialog(const std::string&, const std::string&,
                                                         const std::string&) {
    return answers_.FileChoice();
}

void HeadlessPorts::SetClipboard(const std::string& sText) { texts_ << sText << '\n' << std::flush; }

void HeadlessPorts::ShowTextWindow(const std::string& sCaption, const std::string& sText) {
    texts_ << sCaption << ":\n" << sText << '\n' << std::flush;
}

}  // namespace tarn
