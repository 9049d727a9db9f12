#pragma once
#include <optional>
#include <string>

namespace tarn {

// Buttons of a message box and the answer it gives. The first button is the
// default: a headless front end answers with it.
enum class MsgButtons { OK, OKCancel, YesNo, YesNoCancel };
enum class MsgAnswer { OK, Cancel, Yes, No };

// The front end's side of every dialog the core shows. The core never draws:
// it asks a port. The headless port prints and answers with the default, the
// desktop renders, tests record.
class UiPorts {
public:
    virtual ~UiPorts() = default;

    virtual MsgAnswer MessageBox(const std::string& sText, MsgButtons buttons, const std::string& sTitle) = 0;
    // nullopt when cancelled.
    virtual std::optional<std::string> InputBox(const std::string& sPrompt, const std::string& sTitle,
                                                const std::string& sDefault) = 0;
    // The common open-file dialog; nullopt when cancelled. sInitialFolder is
    // the folder it opens in, or a file: then it opens in that file's folder
    // with the file's name filled in.
    virtual std::optional<std::string> OpenFileDialog(const std::string& sTitle, const std::string& sFilter,
                                                      const std::string& sInitialFolder) = 0;
    virtual void SetClipboard(const std::string& sText) = 0;
    // The text report window frmError: a caption and a text.
    virtual void ShowTextWindow(const std::string& sCaption, const std::string& sText) = 0;
};

}  // namespace tarn
