#pragma once
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tarn {

// The program that opens a text file for the operator to edit: $VISUAL, else
// $EDITOR (either split at blanks, so "emacsclient -t" works, the file added
// as the last argument), else xdg-open. There is nobody to show it to without
// a display ($DISPLAY, $WAYLAND_DISPLAY) and without a terminal on standard
// input: then there is no command.
class EditorCommand {
public:
    using Lookup = std::function<const char*(const char* name)>;

    static std::optional<std::vector<std::string>> For(const std::string& sFile);
    static std::optional<std::vector<std::string>> For(const std::string& sFile, const Lookup& environment,
                                                       bool terminal);
};

}  // namespace tarn
