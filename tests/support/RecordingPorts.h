#pragma once
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "ui/UiPorts.h"

namespace tarn::test {

// A front end for tests: it records every dialog the core shows and answers
// prompts from queues filled by the test (else with the defaults: the first
// button, an input box's default text, a cancelled file dialog).
class RecordingPorts : public UiPorts {
public:
    struct Box {
        std::string Text;
        MsgButtons Buttons;
        std::string Title;
    };
    struct Prompt {
        std::string Prompt;
        std::string Title;
        std::string Default;  // input box: its default text; file dialog: its filter
        std::string Folder;   // file dialog: its initial folder
    };
    struct Window {
        std::string Caption;
        std::string Text;
    };

    MsgAnswer MessageBox(const std::string& sText, MsgButtons buttons, const std::string& sTitle) override {
        Boxes.push_back({sText, buttons, sTitle});
        if (Answers.empty()) return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel ? MsgAnswer::Yes
                                                                                                        : MsgAnswer::OK;
        MsgAnswer answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    std::optional<std::string> InputBox(const std::string& sPrompt, const std::string& sTitle,
                                        const std::string& sDefault) override {
        Inputs.push_back({sPrompt, sTitle, sDefault, ""});
        return Next(InputAnswers, std::optional<std::string>(sDefault));
    }
    std::optional<std::string> OpenFileDialog(const std::string& sTitle, const std::string& sFilter,
                                              const std::string& sInitialFolder) override {
        FileDialogs.push_back({"", sTitle, sFilter, sInitialFolder});
        return Next(FileChoices, std::optional<std::string>());
    }
    void SetClipboard(const std::string& sText) override { Clipboard = sText; }
    void ShowTextWindow(const std::string& sCaption, const std::string& sText) override {
        Windows.push_back({sCaption, sText});
    }

    std::deque<MsgAnswer> Answers;
    std::deque<std::optional<std::string>> InputAnswers;
    std::deque<std::optional<std::string>> FileChoices;

    std::vector<Box> Boxes;
    std::vector<Prompt> Inputs;
    std::vector<Prompt> FileDialogs;
    std::vector<Window> Windows;
    std::optional<std::string> Clipboard;

private:
    static std::optional<std::string> Next(std::deque<std::optional<std::string>>& queue,
                                           std::optional<std::string> fallback) {
        if (queue.empty()) return fallback;
        std::optional<std::string> answer = queue.front();
        queue.pop_front();
        return answer;
    }
};

}  // namespace tarn::test
