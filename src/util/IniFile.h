#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "util/IniText.h"

namespace tarn {

// A private-profile settings file: "[Section]" lines and "key=value" lines.
// Sections and keys match without regard to case, blanks around keys and
// values are ignored, one pair of enclosing double quotes around a value is
// removed, the first of duplicate keys wins, and lines starting with ";" are
// comments. A change rewrites only its own line (a new key goes at the end of
// its section, a new section at the end of the file) and replaces the file
// atomically, so that a crash never leaves half a file.
//
// Lines end in CR LF, LF or a lone CR. A file saved with a UTF-8 byte-order
// mark or as UTF-16 reads as the same text (UTF-16 as UTF-8), and a change
// keeps the file's form.
//
// Failures are thrown as RaisedError with the errno as number; a missing file
// on reading is number ENOENT with the description "<path> not Found". A file
// that cannot be settings (not a regular file, such as a device or a FIFO;
// bytes that are no text) is refused with number kRefusedFile and a
// description naming the file.
class IniFile {
public:
    using Section = std::vector<std::pair<std::string, std::string>>;
    static constexpr int32_t kRefusedFile = -1;

    explicit IniFile(std::string path) : path_(std::move(path)) {}

    // The value, or nothing when the section or key is missing.
    std::optional<std::string> Read(const std::string& section, const std::string& key) const;
    // Every entry of the section in file order (an entry without "=" gives
    // its text as key and an empty value); nothing for a missing or empty section.
    std::optional<Section> ReadSection(const std::string& section) const;
    // Creates the file, section and key as needed. A value with outer blanks
    // or enclosing quotes is written quoted, so it reads back unchanged.
    // Section, key and value must
    // be single lines; the section may not hold "]" nor the key "=" (error 5).
    void Write(const std::string& section, const std::string& key, const std::string& value) const;
    void DeleteKey(const std::string& section, const std::string& key) const;
    void DeleteSection(const std::string& section) const;

private:
    struct Line {
        std::string text;
        std::string ending;
    };

    struct Document {
        IniText::Form form = IniText::Form::Plain;
        std::vector<Line> lines;
    };

    Document Load(const char* source, bool missingIsEmpty) const;
    std::string ReadBytes(const char* source, bool missingIsEmpty) const;
    void Save(const Document& document, const char* source) const;
    // Indexes of the lines of every section named `section`, header excluded,
    // paired with the index of its header.
    static std::vector<std::pair<size_t, std::vector<size_t>>> FindSections(
        const std::vector<Line>& lines, const std::string& section);

    std::string path_;
};

}  // namespace tarn
