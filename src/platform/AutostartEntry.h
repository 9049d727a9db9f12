#pragma once
#include <string>

namespace tarn {

// Whether the desktop gateway starts when its user logs in: a desktop entry
// "tarn-desktop.desktop" in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart, else ~/.config/autostart), as desktop
// environments following the XDG autostart rules read it. Switching it on
// writes the entry whole (a temporary file renamed into place); switching it
// off removes it. An entry that says Hidden=true counts as off.
class AutostartEntry {
public:
    static constexpr const char* FileName = "tarn-desktop.desktop";

    // `program`: the absolute path of the program the entry starts.
    AutostartEntry(std::string autostartFolder, std::string program);
    // The current user's autostart folder, for tarn-desktop beside the
    // running program.
    static AutostartEntry ForCurrentUser();

    bool Enabled() const;
    // Writes or removes the entry, making the folder if needed. False, with
    // the system's reason in `error`, when that fails; nothing half-written
    // is left.
    bool SetEnabled(bool on, std::string& error) const;
    std::string Path() const;
    // The entry's text.
    std::string Content() const;

private:
    std::string folder_;
    std::string program_;
};

}  // namespace tarn
