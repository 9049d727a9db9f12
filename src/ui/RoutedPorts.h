#pragma once
#include "ui/UiPorts.h"

namespace tarn {

// The ports every component of a window is given: they pass each dialog on to
// the front end's ports, or, while an operator command from a second start
// runs, to the ports that record what that command shows (Redirect).
class RoutedPorts : public UiPorts {
public:
    explicit RoutedPorts(UiPorts& target) : target_(&target) {}

    // Sends dialogs to `target` until the returned guard ends; guards nest.
    class Redirect {
    public:
        Redirect(RoutedPorts& ports, UiPorts& target) : ports_(ports), previous_(ports.target_) {
            ports_.target_ = &target;
        }
        ~Redirect() { ports_.target_ = previous_; }
        Redirect(const Redirect&) = delete;
        Redirect& operator=(const Redirect&) = delete;

    private:
        RoutedPorts& ports_;
        UiPorts* previous_;
    };

    MsgAnswer MessageBox(const std::string& sText, MsgButtons buttons, const std::string& sTitle) override {
        return target_->MessageBox(sText, buttons, sTitle);
    }
    std::optional<std::string> InputBox(const std::string& sPrompt, const std::string& sTitle,
                                        const std::string& sDefault) override {
        return target_->InputBox(sPrompt, sTitle, sDefault);
    }
    std::optional<std::string> OpenFileDialog(const std::string& sTitle, const std::string& sFilter,
                                              const std::string& sInitialFolder) override {
        return target_->OpenFileDialog(sTitle, sFilter, sInitialFolder);
    }
    void SetClipboard(const std::string& sText) override { target_->SetClipboard(sText); }
    void ShowTextWindow(const std::string& sCaption, const std::string& sText) override {
        target_->ShowTextWindow(sCaption, sText);
    }

private:
    UiPorts* target_;
};

}  // namespace tarn
