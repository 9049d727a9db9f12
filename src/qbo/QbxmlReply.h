#pragma once
#include <string>
#include <utility>
#include <vector>

namespace tarn {

// A qbXML response written as QuickBooks writes one: one element per line,
// lines ended by CR LF, no indentation; text and attribute values escaped.
class QbxmlReply {
public:
    using Attributes = std::vector<std::pair<std::string, std::string>>;

    void Declaration() { text_ += "<?xml version=\"1.0\" ?>\r\n"; }
    void Open(const std::string& name, const Attributes& attributes = {});
    void Close(const std::string& name);
    void Empty(const std::string& name, const Attributes& attributes = {});
    // <name>value</name>; nothing for an empty value unless `always`.
    void Element(const std::string& name, const std::string& value, bool always = false);
    // A reference element (CustomerRef ...) with its ListID and FullName.
    void Ref(const std::string& name, const std::string& listId, const std::string& fullName);

    // Appends text written by another reply.
    void Append(const std::string& text) { text_ += text; }
    const std::string& Text() const { return text_; }
    std::string Take() { return std::move(text_); }

private:
    std::string text_;
};

}  // namespace tarn
