#include "qbsim/QbxmlWriter.h"

#include <cstring>

#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr std::string_view kLineEnd = "\r\n";

// One line of written text, "<Name ...>" to its CR LF, and what kind of line it is.
struct Line {
    Line(std::string_view text, size_t start) {
        size_t end = text.find(kLineEnd, start);
        end = end == std::string_view::npos ? text.size() : end + kLineEnd.size();
        view = text.substr(start, end - start);
        closing = view.size() > 1 && view[1] == '/';
        leaf = !closing && view.find("</", 1) != std::string_view::npos;
        empty = view.find("/>") != std::string_view::npos;
    }
    // The element's name.
    std::string_view Name() const {
        const size_t from = closing ? 2 : 1;
        return view.substr(from, view.find_first_of(" >/", from) - from);
    }
    bool Opening() const { return !closing && !leaf && !empty; }

    std::string_view view;
    bool closing;
    bool leaf;
    bool empty;
};

}  // namespace

std::string QbxmlWriter::Escape(std::string_view value) { return EscapeXml(value); }

void QbxmlWriter::Declaration() {
    text_ += "<?xml version=\"1.0\" ?>";
    text_ += kLineEnd;
}

void QbxmlWriter::Open(std::string_view name, const Attributes& attributes) {
    AppendXmlStartTag(text_, name, attributes);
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
    AppendXmlStartTag(text_, name, attributes);
    text_ += " />";
    text_ += kLineEnd;
}

void QbxmlWriter::Element(std::string_view name, std::string_view value) {
    text_ += '<';
    text_ += name;
    text_ += '>';
    AppendEscapedXml(text_, value);
    text_ += "</";
    text_ += name;
    text_ += '>';
    text_ += kLineEnd;
}

void QbxmlWriter::EncloseFrom(size_t mark, std::string_view name, const Attributes& attributes) {
    if (text_.size() == mark) {
        Empty(name, attributes);
        return;
    }
    std::string start;
    AppendXmlStartTag(start, name, attributes);
    start += '>';
    start += kLineEnd;
    const size_t closeSize = name.size() + 3 + kLineEnd.size();
    // Room for both tags first, so the insertion moves the part in place.
    if (text_.capacity() - text_.size() < start.size() + closeSize)
        text_.reserve(text_.size() + start.size() + closeSize);
    text_.insert(mark, start);
    Close(name);
}

void QbxmlWriter::KeepRetElements(size_t mark, const std::set<std::string>& names) {
    // Kept lines move down over dropped ones; nothing is copied elsewhere.
    size_t kept = mark;
    int depth = 0;
    bool keeping = false;
    for (size_t start = mark; start < text_.size();) {
        const Line line(text_, start);
        start += line.view.size();
        if (line.closing) --depth;
        if (depth == 1 && !line.closing) keeping = names.count(std::string(line.Name())) > 0;
        if (depth == 0 || keeping) {
            std::memmove(text_.data() + kept, line.view.data(), line.view.size());
            kept += line.view.size();
        }
        if (line.Opening()) ++depth;
    }
    text_.resize(kept);
}

size_t QbxmlWriter::CountRets(size_t mark) const {
    size_t count = 0;
    int depth = 0;
    for (size_t start = mark; start < text_.size();) {
        const Line line(text_, start);
        start += line.view.size();
        if (line.closing) --depth;
        if (depth == 0 && !line.closing) ++count;
        if (line.Opening()) ++depth;
    }
    return count;
}

void QbxmlWriter::AppendToRets(size_t mark, const std::function<std::string(const std::string& id)>& extra) {
    std::string result;
    int depth = 0;
    std::string id;
    for (size_t start = mark; start < text_.size();) {
        const Line line(text_, start);
        start += line.view.size();
        if (line.closing && --depth == 0) {
            result += extra(id);
            id.clear();
        }
        const std::string_view view = line.view;
        if (depth == 1 && line.leaf && id.empty() && (view.starts_with("<ListID>") || view.starts_with("<TxnID>"))) {
            const size_t open = view.find('>') + 1;
            id = std::string(view.substr(open, view.find("</") - open));
        }
        result.append(view);
        if (line.Opening()) ++depth;
    }
    text_.resize(mark);
    text_ += result;
}

void QbxmlWriter::Fields(std::span<const std::pair<std::string, std::string>> pathValues) {
    Fields(std::vector<std::pair<std::string_view, std::string_view>>(pathValues.begin(), pathValues.end()));
}

void QbxmlWriter::Fields(const std::vector<std::pair<std::string_view, std::string_view>>& pathValues) {
    // Views into the paths, which outlive the call.
    std::vector<std::string_view> open;
    std::vector<std::string_view> parts;
    for (const auto& [path, value] : pathValues) {
        if (value.empty()) continue;
        const std::string_view whole = path;
        parts.clear();
        for (size_t start = 0;;) {
            const size_t slash = whole.find('/', start);
            parts.push_back(whole.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start));
            if (slash == std::string_view::npos) break;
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
