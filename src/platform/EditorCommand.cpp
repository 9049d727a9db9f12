#include "platform/EditorCommand.h"

#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace tarn {

namespace {

bool IsSet(const char* value) { return value != nullptr && *value != '\0'; }

std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

std::optional<std::vector<std::string>> EditorCommand::For(const std::string& sFile) {
    return For(sFile, [](const char* name) { return static_cast<const char*>(std::getenv(name)); },
               isatty(STDIN_FILENO) == 1);
}

std::optional<std::vector<std::string>> EditorCommand::For(const std::string& sFile, const Lookup& environment,
                                                          bool terminal) {
    bool display = IsSet(environment("DISPLAY")) || IsSet(environment("WAYLAND_DISPLAY"));
    if (!display && !terminal) return std::nullopt;
    for (const char* name : {"VISUAL", "EDITOR"}) {
        const char* value = environment(name);
        if (!IsSet(value)) continue;
        std::vector<std::string> command = Words(value);
        if (command.empty()) continue;
        command.push_back(sFile);
        return command;
    }
    return std::vector<std::string>{"xdg-open", sFile};
}

}  // namespace tarn
