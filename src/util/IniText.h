#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tarn {

// The byte form of a settings file as an editor saved it, and the text the
// INI reader works on. Windows editors save "UTF-8" with a byte-order mark
// and "Unicode" as UTF-16 with one; both read as the same text as a plain
// file, and a file written back keeps the form it had.
class IniText {
public:
    enum class Form { Plain, Utf8WithMark, Utf16LE, Utf16BE };

    // The form of a file's bytes, told by its byte-order mark.
    static Form FormOf(std::string_view bytes);
    // The text of a file's bytes without the mark: UTF-16 becomes UTF-8.
    // Nothing for bytes that no editor saves as text (UTF-16 of odd length
    // or with a broken surrogate pair, a NUL in plain text).
    static std::optional<std::string> Decode(std::string_view bytes, Form form);
    // The bytes a file of the form holds for the text, mark included. In
    // UTF-16, a byte that is not part of valid UTF-8 is taken as Latin-1.
    static std::string Encode(std::string_view text, Form form);
};

}  // namespace tarn
