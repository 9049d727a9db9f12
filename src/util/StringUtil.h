#pragma once
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// The MultiValue field mark (byte 254): a line separator in requests, the
// item separator of history records.
inline constexpr char FieldMark = static_cast<char>(254);

// Byte-text helpers shared by the utility classes. Case rules are ASCII only:
// text is bytes, and other bytes keep their value.
std::string ToLower(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Position of `needle` in `text` at or after `from`, ignoring case; npos if none.
size_t FindNoCase(std::string_view text, std::string_view needle, size_t from = 0);
// Every occurrence of `needle` (ignoring case) replaced by `replacement`.
std::string ReplaceNoCase(std::string_view text, std::string_view needle, std::string_view replacement);
// Without leading and trailing spaces and tabs.
std::string_view TrimBlanks(std::string_view text);
// Text as XML character data or attribute value: & < > " ' as references.
std::string EscapeXml(std::string_view text);
// Appends the escaped form of `value` to `text`.
void AppendEscapedXml(std::string& text, std::string_view value);
// Appends an XML start tag without its end: "<name key="value"..." with
// each value escaped.
void AppendXmlStartTag(std::string& text, std::string_view name,
                       const std::vector<std::pair<std::string, std::string>>& attributes);
// Every `from` byte replaced by `to` where it stands: the text grows once
// (into the room its buffer may have already) and is filled from its end,
// so a large text is never held twice. `to` holds one byte or more.
void ReplaceCharInPlace(std::string& text, char from, std::string_view to);
// Appends `value` to `text` with every `from` byte as `to`.
void AppendReplacingChar(std::string& text, std::string_view value, char from, std::string_view to);
// A number as decimal text: whole numbers without a fraction.
std::string NumberText(double number);

}  // namespace tarn
