#pragma once
#include <ostream>

#include "ui/PresetAnswers.h"
#include "ui/UiPorts.h"

namespace tarn {

// The front end without a screen. A message box is written as its title, ": "
// and its text on the message stream (standard error); a text window as its
// caption, ":" and its text on the text stream (standard output). Prompts are
// answered from the preset answers, else with their defaults: the first
// button, an input box's default text, a cancelled file dialog.
class HeadlessPorts : public UiPorts {
public:
    HeadlessPorts(std::ostream& messages, std::ostream& texts, PresetAnswers answers = {})
        : messages_(messages), texts_(texts), answers_(std::move(answers)) {}

    MsgAnswer MessageBox(const std::string& sText, MsgButtons buttons, const std::string& sTitle) override;
    std::optional<std::string> InputBox(const std::string& sPrompt, const std::string& sTitle,
                                        const std::string& sDefault) override;
    std::optional<std::string> OpenFileDialog(const std::string& sTitle, const std::string& sFilter,
                                              const std::string& sInitialFolder) override;
    // There is no clipboard: the text is written on the text stream instead.
    void SetClipboard(const std::string& sText) override;
    void ShowTextWindow(const std::string& sCaption, const std::string& sText) override;

private:
    std::ostream& messages_;
    std::ostream& texts_;
    PresetAnswers answers_;
};

}  // namespace tarn
