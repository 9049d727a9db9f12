#include "webconnector/QbxmlMessageSet.h"

#include <array>
#include <cctype>

#include "webconnector/RandomToken.h"

namespace tarn {

namespace {

bool IsNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '-' || c == '.' || c == ':';
}

// One start tag: its name and the text of its attributes.
struct StartTag {
    size_t At = std::string_view::npos;  // its '<'
    size_t End = 0;                      // just after its '>'
    std::string_view Name;
    std::string_view Attributes;
    bool Empty = false;  // <Name/>
};

// The next start tag at or after `from` (comments, instructions and end tags skipped).
StartTag NextStartTag(std::string_view text, size_t from) {
    for (size_t at = text.find('<', from); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (at + 1 >= text.size() || !IsNameChar(text[at + 1]) || text[at + 1] == '-' || text[at + 1] == '.') continue;
        size_t nameEnd = at + 1;
        while (nameEnd < text.size() && IsNameChar(text[nameEnd])) ++nameEnd;
        // A '>' inside an attribute value is quoted; values are skipped whole.
        size_t end = nameEnd;
        char quote = 0;
        while (end < text.size() && (quote != 0 || text[end] != '>')) {
            if (quote == 0 && (text[end] == '"' || text[end] == '\'')) {
                quote = text[end];
            } else if (text[end] == quote) {
                quote = 0;
            }
            ++end;
        }
        if (end >= text.size()) return {};
        StartTag tag;
        tag.At = at;
        tag.End = end + 1;
        tag.Name = text.substr(at + 1, nameEnd - at - 1);
        tag.Attributes = text.substr(nameEnd, end - nameEnd);
        if (!tag.Attributes.empty() && tag.Attributes.back() == '/') {
            tag.Attributes.remove_suffix(1);
            tag.Empty = true;
        }
        return tag;
    }
    return {};
}

// The value of attribute `name` in a start tag's attribute text; "" when absent.
std::string Attribute(std::string_view attributes, std::string_view name) {
    size_t at = 0;
    while (at < attributes.size()) {
        while (at < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[at])) != 0) ++at;
        const size_t nameStart = at;
        while (at < attributes.size() && IsNameChar(attributes[at])) ++at;
        const std::string_view found = attributes.substr(nameStart, at - nameStart);
        while (at < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[at])) != 0) ++at;
        if (found.empty() || at >= attributes.size() || attributes[at] != '=') return "";
        ++at;
        while (at < attributes.size() && std::isspace(static_cast<unsigned char>(attributes[at])) != 0) ++at;
        if (at >= attributes.size() || (attributes[at] != '"' && attributes[at] != '\'')) return "";
        const char quote = attributes[at];
        const size_t valueEnd = attributes.find(quote, at + 1);
        if (valueEnd == std::string_view::npos) return "";
        if (found == name) return std::string(attributes.substr(at + 1, valueEnd - at - 1));
        at = valueEnd + 1;
    }
    return "";
}

bool EndsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

StartTag FindTag(std::string_view text, std::string_view name) {
    for (StartTag tag = NextStartTag(text, 0); tag.At != std::string_view::npos; tag = NextStartTag(text, tag.End))
        if (tag.Name == name) return tag;
    return {};
}

// The version of <?qbxml version="X.Y"?>.
std::string QbxmlVersion(std::string_view text) {
    const size_t at = text.find("<?qbxml");
    if (at == std::string_view::npos) return "";
    const size_t end = text.find("?>", at);
    if (end == std::string_view::npos) return "";
    return Attribute(text.substr(at + 7, end - at - 7), "version");
}

}  // namespace

QbxmlMessageSet::Facts QbxmlMessageSet::Inspect(std::string_view request) {
    Facts facts;
    facts.Version = QbxmlVersion(request);
    const StartTag set = FindTag(request, "QBXMLMsgsRq");
    if (set.At == std::string_view::npos) return facts;
    facts.Found = true;
    facts.NewId = Attribute(set.Attributes, "newMessageSetID");
    facts.OldId = Attribute(set.Attributes, "oldMessageSetID");
    static constexpr std::array<std::string_view, 5> kChanging{"AddRq", "ModRq", "DelRq", "VoidRq", "MergeRq"};
    for (StartTag tag = NextStartTag(request, set.End); tag.At != std::string_view::npos;
         tag = NextStartTag(request, tag.End)) {
        if (!EndsWith(tag.Name, "Rq")) continue;
        for (std::string_view end : kChanging)
            if (EndsWith(tag.Name, end)) facts.ChangesData = true;
        const std::string iterator = Attribute(tag.Attributes, "iterator");
        if (iterator == "Continue" || iterator == "Stop") facts.Iterates = true;
    }
    return facts;
}

std::string QbxmlMessageSet::WithNewId(std::string_view request, const std::string& id) {
    const StartTag set = FindTag(request, "QBXMLMsgsRq");
    std::string marked(request.substr(0, set.At + 1 + set.Name.size()));
    marked += " newMessageSetID=\"" + id + "\"";
    marked.append(request.substr(set.At + 1 + set.Name.size()));
    return marked;
}

std::string QbxmlMessageSet::WithoutNewId(std::string_view answer, const std::string& id) {
    const StartTag set = FindTag(answer, "QBXMLMsgsRs");
    if (set.At == std::string_view::npos || Attribute(set.Attributes, "newMessageSetID") != id) return std::string(answer);
    std::string attributes(set.Attributes);
    for (const std::string& mark : {" newMessageSetID=\"" + id + "\"", std::string(" messageSetStatusCode=\"0\"")}) {
        const size_t at = attributes.find(mark);
        if (at != std::string::npos) attributes.erase(at, mark.size());
    }
    const size_t attributesAt = set.At + 1 + set.Name.size();
    std::string clean(answer.substr(0, attributesAt));
    clean += attributes;
    clean.append(answer.substr(attributesAt + set.Attributes.size()));
    return clean;
}

std::string QbxmlMessageSet::NewId() { return "tarn" + RandomToken::Hex128().substr(0, 16); }

std::string QbxmlMessageSet::StatusCheck(const std::string& version, const std::string& id) {
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"" + version + "\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\" oldMessageSetID=\"" +
           id + "\"/>\r\n</QBXML>\r\n";
}

MessageSetOutcome QbxmlMessageSet::ReadStatusCheck(std::string_view answer) {
    const StartTag set = FindTag(answer, "QBXMLMsgsRs");
    if (set.At == std::string_view::npos) return {};
    const StartTag first = NextStartTag(answer, set.End);
    const size_t close = answer.find("</QBXMLMsgsRs", set.End);
    const bool holdsMessages = !set.Empty && first.At != std::string_view::npos && close != std::string_view::npos &&
                               first.At < close;
    if (holdsMessages) return {MessageSetOutcome::Known::Done, std::string(answer)};
    const std::string code = Attribute(set.Attributes, "messageSetStatusCode");
    if (code == "600") return {MessageSetOutcome::Known::NotDone, ""};
    if (code == "9001") return {MessageSetOutcome::Known::Done, ""};
    return {};
}

}  // namespace tarn
