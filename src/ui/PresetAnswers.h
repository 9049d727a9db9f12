#pragma once
#include <optional>
#include <string>

#include "ui/UiPorts.h"

namespace tarn {

// What an operator answers in advance, from the command line, to the prompts a
// command shows: -answer yes|no|cancel for message boxes, -input TEXT for an
// input box or a file dialog. Without a preset each prompt gets its default.
class PresetAnswers {
public:
    enum class Choice { Yes, No, Cancel };

    // "yes", "no" or "cancel" in any capitals; nullopt for anything else.
    static std::optional<Choice> ParseChoice(const std::string& sText);

    // The answer a box with these buttons gives: the preset mapped onto the
    // box's buttons, or the box's default (first) button.
    MsgAnswer AnswerFor(MsgButtons buttons) const;

    // The file a file dialog gives: Input, a relative name taken from Folder
    // (else from this process's working folder), as a dialog gives a full name.
    std::optional<std::string> FileChoice() const;

    std::optional<Choice> Answer;
    std::optional<std::string> Input;
    // The working folder of whoever gave the answers.
    std::string Folder;
};

}  // namespace tarn
