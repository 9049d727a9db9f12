#include "ui/PresetAnswers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace tarn {

namespace {

MsgAnswer DefaultButton(MsgButtons buttons) {
    switch (buttons) {
        case MsgButtons::OK:
        case MsgButtons::OKCancel: return MsgAnswer::OK;
        case MsgButtons::YesNo:
        case MsgButtons::YesNoCancel: return MsgAnswer::Yes;
    }
    return MsgAnswer::OK;
}

bool HasCancel(MsgButtons buttons) { return buttons == MsgButtons::OKCancel || buttons == MsgButtons::YesNoCancel; }
bool HasNo(MsgButtons buttons) { return buttons == MsgButtons::YesNo || buttons == MsgButtons::YesNoCancel; }

}  // namespace

std::optional<PresetAnswers::Choice> PresetAnswers::ParseChoice(const std::string& sText) {
    std::string lower = sText;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    if (lower == "yes") return Choice::Yes;
    if (lower == "no") return Choice::No;
    if (lower == "cancel") return Choice::Cancel;
    return std::nullopt;
}

MsgAnswer PresetAnswers::AnswerFor(MsgButtons buttons) const {
    if (!Answer) return DefaultButton(buttons);
    switch (*Answer) {
        case Choice::Yes: return DefaultButton(buttons);
        case Choice::No:
            if (HasNo(buttons)) return MsgAnswer::No;
            return HasCancel(buttons) ? MsgAnswer::Cancel : DefaultButton(buttons);
        case Choice::Cancel:
            if (HasCancel(buttons)) return MsgAnswer::Cancel;
            return HasNo(buttons) ? MsgAnswer::No : DefaultButton(buttons);
    }
    return DefaultButton(buttons);
}

std::optional<std::string> PresetAnswers::FileChoice() const {
    if (!Input || Input->empty()) return Input;
    std::filesystem::path chosen = *Input;
    if (chosen.is_absolute()) return Input;
    std::error_code error;
    std::filesystem::path base = Folder.empty() ? std::filesystem::current_path(error) : std::filesystem::path(Folder);
    return error ? Input : std::optional<std::string>((base / chosen).lexically_normal().string());
}

}  // namespace tarn
