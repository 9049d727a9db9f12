#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/EditorCommand.h"

namespace tarn {
namespace {

TEST(EditorCommandTest, PicksTheOperatorsEditorWhenSomebodyCanSeeIt) {
    using Command = std::optional<std::vector<std::string>>;
    struct Case {
        std::map<std::string, std::string> environment;
        bool terminal;
        Command expected;
    };
    const std::string file = "/srv/my settings/trn.ini";
    const Case cases[] = {
        {{}, false, std::nullopt},
        {{{"VISUAL", "vi"}, {"EDITOR", "nano"}}, false, std::nullopt},
        {{{"VISUAL", "emacsclient -t"}, {"EDITOR", "nano"}}, true,
         std::vector<std::string>{"emacsclient", "-t", file}},
        {{{"VISUAL", ""}, {"EDITOR", "nano"}}, true, std::vector<std::string>{"nano", file}},
        {{{"EDITOR", "  "}, {"DISPLAY", ":0"}}, false, std::vector<std::string>{"xdg-open", file}},
        {{{"WAYLAND_DISPLAY", "wayland-0"}}, false, std::vector<std::string>{"xdg-open", file}},
        {{}, true, std::vector<std::string>{"xdg-open", file}},
    };
    for (const Case& c : cases) {
        auto lookup = [&](const char* name) -> const char* {
            auto found = c.environment.find(name);
            return found == c.environment.end() ? nullptr : found->second.c_str();
        };
        EXPECT_EQ(EditorCommand::For(file, lookup, c.terminal), c.expected);
    }
}

}  // namespace
}  // namespace tarn
