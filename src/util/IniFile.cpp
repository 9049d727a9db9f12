#include "util/IniFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>

#include "util/RaisedError.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr int32_t kInvalidArgument = 5;

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimBlanks(line);
    if (line.empty() || line.front() != '[') {
        return std::nullopt;
    }
    const size_t close = line.find(']');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(1, close - 1));
}

bool IsCommentOrBlank(std::string_view line) {
    line = TrimBlanks(line);
    return line.empty() || line.front() == ';';
}

bool IsQuoted(std::string_view value) { return value.size() >= 2 && value.front() == '"' && value.back() == '"'; }

// A value as written to its line: quoted when reading would otherwise trim
// blanks or quotes from it, so every value reads back as it was written.
std::string StoredValue(const std::string& value) {
    return TrimBlanks(value) != value || IsQuoted(value) ? "\"" + value + "\"" : value;
}

// The key of a "key=value" line, or nothing for a line without "=".
std::optional<std::string_view> KeyOf(std::string_view line) {
    const size_t equals = line.find('=');
    if (IsCommentOrBlank(line) || equals == std::string_view::npos) {
        return std::nullopt;
    }
    return TrimBlanks(line.substr(0, equals));
}

std::string ValueOf(std::string_view line) {
    std::string_view value = TrimBlanks(line.substr(line.find('=') + 1));
    if (IsQuoted(value)) {
        value = value.substr(1, value.size() - 2);
    }
    return std::string(value);
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

[[noreturn]] void ThrowErrno(int error, const char* source) { throw RaisedError(error, source, std::strerror(error)); }

// The file a write must replace: the target of a symbolic link, so that the
// link itself survives.
std::string ResolvedPath(const std::string& path) {
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

// The mode a newly created file gets under the process umask.
mode_t NewFileMode() {
    const mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

}  // namespace

std::string IniFile::ReadBytes(const char* source, bool missingIsEmpty) const {
    // Non-blocking, so that a FIFO named as settings file cannot hold the
    // open; it is refused below without a read.
    const int fd = open(path_.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT) {
            ThrowErrno(error, source);
        }
        if (missingIsEmpty) {
            return {};
        }
        throw RaisedError(ENOENT, source, path_ + " not Found");
    }
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        throw RaisedError(kRefusedFile, source, "The settings file " + path_ + " is not a regular file.");
    }
    std::string bytes;
    char buffer[65536];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
        bytes.append(buffer, static_cast<size_t>(n));
    }
    const int error = n < 0 ? errno : 0;
    close(fd);
    if (error != 0) {
        ThrowErrno(error, source);
    }
    return bytes;
}

IniFile::Document IniFile::Load(const char* source, bool missingIsEmpty) const {
    const std::string bytes = ReadBytes(source, missingIsEmpty);
    Document document;
    document.form = IniText::FormOf(bytes);
    const std::optional<std::string> decoded = IniText::Decode(bytes, document.form);
    if (!decoded) {
        throw RaisedError(kRefusedFile, source,
                          "The settings file " + path_ +
                              " is not text: save it as plain text, UTF-8 or UTF-16 (Unicode) with its byte-order mark.");
    }
    const std::string& text = *decoded;
    size_t from = 0;
    while (from < text.size()) {
        const size_t end = std::min(text.find_first_of("\r\n", from), text.size());
        size_t next = end;
        if (end < text.size()) {
            next += text.compare(end, 2, "\r\n") == 0 ? 2 : 1;
        }
        document.lines.push_back({text.substr(from, end - from), text.substr(end, next - end)});
        from = next;
    }
    return document;
}

void IniFile::Save(const Document& document, const char* source) const {
    const std::string target = ResolvedPath(path_);
    std::string temporary = target + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        ThrowErrno(errno, source);
    }
    std::string text;
    for (const Line& line : document.lines) {
        text += line.text;
        text += line.ending;
    }
    const std::string content = IniText::Encode(text, document.form);
    struct stat existing {};
    const mode_t mode = stat(target.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : NewFileMode();
    size_t written = 0;
    int error = 0;
    while (written < content.size() && error == 0) {
        const ssize_t n = write(fd, content.data() + written, content.size() - written);
        if (n < 0) {
            error = errno;
        } else {
            written += static_cast<size_t>(n);
        }
    }
    if (error == 0 && (fchmod(fd, mode) != 0 || fsync(fd) != 0)) {
        error = errno;
    }
    if (close(fd) != 0 && error == 0) {
        error = errno;
    }
    if (error == 0 && rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
    }
    if (error != 0) {
        unlink(temporary.c_str());
        ThrowErrno(error, source);
    }
}

std::vector<std::pair<size_t, std::vector<size_t>>> IniFile::FindSections(const std::vector<Line>& lines,
                                                                          const std::string& section) {
    std::vector<std::pair<size_t, std::vector<size_t>>> found;
    bool inside = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = SectionName(lines[i].text)) {
            inside = EqualsNoCase(*name, section);
            if (inside) {
                found.push_back({i, {}});
            }
        } else if (inside) {
            found.back().second.push_back(i);
        }
    }
    return found;
}

std::optional<std::string> IniFile::Read(const std::string& section, const std::string& key) const {
    const std::vector<Line> lines = Load("IniFile::ReadIni", false).lines;
    for (const auto& [header, body] : FindSections(lines, section)) {
        for (size_t i : body) {
            const auto lineKey = KeyOf(lines[i].text);
            if (lineKey && EqualsNoCase(*lineKey, key)) {
                return ValueOf(lines[i].text);
            }
        }
    }
    return std::nullopt;
}

std::optional<IniFile::Section> IniFile::ReadSection(const std::string& section) const {
    const std::vector<Line> lines = Load("IniFile::ReadIni", false).lines;
    Section entries;
    for (const auto& [header, body] : FindSections(lines, section)) {
        for (size_t i : body) {
            const std::string_view text = lines[i].text;
            if (IsCommentOrBlank(text)) {
                continue;
            }
            if (const auto lineKey = KeyOf(text)) {
                entries.emplace_back(std::string(*lineKey), ValueOf(text));
            } else {
                entries.emplace_back(std::string(TrimBlanks(text)), std::string());
            }
        }
    }
    if (entries.empty()) {
        return std::nullopt;
    }
    return entries;
}

void IniFile::Write(const std::string& section, const std::string& key, const std::string& value) const {
    const char* source = "IniFile::WriteIni";
    if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value) ||
        section.find(']') != std::string::npos || key.find('=') != std::string::npos ||
        TrimBlanks(key).empty() || IsCommentOrBlank(key) || SectionName(key)) {
        throw RaisedError(kInvalidArgument, source, "invalid section, key or value for " + path_);
    }
    Document document = Load(source, true);
    std::vector<Line>& lines = document.lines;
    std::string ending = "\r\n";
    for (const Line& line : lines) {
        if (!line.ending.empty()) {
            ending = line.ending;
            break;
        }
    }
    const auto sections = FindSections(lines, section);
    for (const auto& [header, body] : sections) {
        for (size_t i : body) {
            const auto lineKey = KeyOf(lines[i].text);
            if (lineKey && EqualsNoCase(*lineKey, key)) {
                lines[i].text = std::string(*lineKey) + "=" + StoredValue(value);
                Save(document, source);
                return;
            }
        }
    }
    const Line entry{key + "=" + StoredValue(value), ending};
    if (!sections.empty()) {
        size_t after = sections.front().first;
        for (size_t i : sections.front().second) {
            if (KeyOf(lines[i].text)) {
                after = i;
            }
        }
        if (lines[after].ending.empty()) {
            lines[after].ending = ending;
        }
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, entry);
    } else {
        if (!lines.empty() && lines.back().ending.empty()) {
            lines.back().ending = ending;
        }
        lines.push_back({"[" + section + "]", ending});
        lines.push_back(entry);
    }
    Save(document, source);
}

void IniFile::DeleteKey(const std::string& section, const std::string& key) const {
    const char* source = "IniFile::DeleteIni";
    Document document = Load(source, true);
    std::vector<Line>& lines = document.lines;
    std::vector<size_t> doomed;
    for (const auto& [header, body] : FindSections(lines, section)) {
        for (size_t i : body) {
            const auto lineKey = KeyOf(lines[i].text);
            if (lineKey && EqualsNoCase(*lineKey, key)) {
                doomed.push_back(i);
            }
        }
    }
    if (doomed.empty()) {
        return;
    }
    for (auto i = doomed.rbegin(); i != doomed.rend(); ++i) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*i));
    }
    Save(document, source);
}

void IniFile::DeleteSection(const std::string& section) const {
    const char* source = "IniFile::DeleteIniAll";
    Document document = Load(source, true);
    std::vector<Line>& lines = document.lines;
    const auto sections = FindSections(lines, section);
    if (sections.empty()) {
        return;
    }
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
        const size_t last = s->second.empty() ? s->first : s->second.back();
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(s->first),
                    lines.begin() + static_cast<std::ptrdiff_t>(last) + 1);
    }
    Save(document, source);
}

}  // namespace tarn
