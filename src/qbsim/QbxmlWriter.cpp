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

void QbxmlWriter::KeepRetElements(const std::set<std::string>& names) {
    std::string kept;
    int depth = 0;
    bool keeping = false;
    for (size_t start = 0; start < text_.size();) {
        size_t end = text_.find(kLineEnd, start);
        end = end == std::string::npos ? text_.size() : end + kLineEnd.size();
        const std::string_view line(text_.data() + start, end - start);
        start = end;
        const bool closing = line.size() > 1 && line[1] == '/';
        const size_t nameEnd = line.find_first_of(" >/", closing ? 2 : 1);
        const std::string_view name = line.substr(closing ? 2 : 1, nameEnd - (closing ? 2 : 1));
        const bool leaf = line.find("</", 1) != std::string_view::npos && !closing;
        const bool empty = line.find("/>") != std::string_view::npos;
        const bool opening = !closing && !leaf && !empty;
        if (closing) --depth;
        if (depth == 1 && !closing) keeping = names.count(std::string(name)) > 0;
        if (depth == 0 || keeping) kept.append(line);
        if (opening) ++depth;
    }
    text_ = std::move(kept);
}

void QbxmlWriter::AppendToRets(const std::function<std::string(const std::string& id)>& extra) {
    std::string result;
    int depth = 0;
    std::string id;
    for (size_t start = 0; start < text_.size();) {
        size_t end = text_.find(kLineEnd, start);
        end = end == std::string::npos ? text_.size() : end + kLineEnd.size();
        const std::string_view line(text_.data() + start, end - start);
        start = end;
        const bool closing = line.size() > 1 && line[1] == '/';
        const bool leaf = !closing && line.find("</", 1) != std::string_view::npos;
        const bool empty = line.find("/>") != std::string_view::npos;
        if (closing && --depth == 0) {
            result += extra(id);
            id.clear();
        }
        if (depth == 1 && leaf && id.empty() && (line.rfind("<ListID>", 0) == 0 || line.rfind("<TxnID>", 0) == 0)) {
            const size_t open = line.find('>') + 1;
            id = std::string(line.substr(open, line.find("</") - open));
        }
        result.append(line);
        if (!closing && !leaf && !empty) ++depth;
    }
    text_ = std::move(result);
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
