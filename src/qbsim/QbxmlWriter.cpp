#include "qbsim/QbxmlWriter.h"

#include "util/StringUtil.h"

namespace tarn {

namespace {
constexpr std::string_view kLineEnd = "\r\n";
}

std::string QbxmlWriter::Escape(std::string_view value) { return EscapeXml(value); }

void QbxmlWriter::StartTag(std::string_view name, const Attributes& attributes) {
    text_ += '<';
    text_ += name;
    for (const auto& [key, value] : attributes) {
        text_ += ' ';
        text_ += key;
        text_ += "=\"";
        text_ += Escape(value);
        text_ += '"';
    }
}

void QbxmlWriter::Open(std::string_view name, const Attributes& attributes) {
    StartTag(name, attributes);
    text_ += '>';
    text_ += kLineEnd;
}

void QbxmlWriter::Close(std::string_view name) {
    text_ += "</";
    text_ += name;
    text_ += '>';
    text_ += kLineEnd;
}

void QbxmlWriter::Empty(std::string_view name, const Attributes& attributes) {
    StartTag(name, attributes);
    text_ += " />";
    text_ += kLineEnd;
}

void QbxmlWriter::Element(std::string_view name, std::string_view value) {
    text_ += '<';
    text_ += name;
    text_ += '>';
    text_ += Escape(value);
    text_ += "</";
    text_ += name;
    text_ += '>';
    text_ += kLineEnd;
}

void QbxmlWriter::Fields(const std::vector<std::pair<std::string, std::string>>& pathValues) {
    std::vector<std::string> open;
    for (const auto& [path, value] : pathValues) {
        if (value.empty()) continue;
        std::vector<std::string> parts;
        for (size_t start = 0;;) {
            const size_t slash = path.find('/', start);
            parts.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
            if (slash == std::string::npos) break;
            start = slash + 1;
        }
        size_t shared = 0;
        while (shared < open.size() && shared + 1 < parts.size() && open[shared] == parts[shared]) ++shared;
        while (open.size() > shared) {
            Close(open.back());
            open.pop_back();
        }
        for (size_t i = shared; i + 1 < parts.size(); ++i) {
            Open(parts[i]);
            open.push_back(parts[i]);
        }
        Element(parts.back(), value);
    }
    while (!open.empty()) {
        Close(open.back());
        open.pop_back();
    }
}

}  // namespace tarn
