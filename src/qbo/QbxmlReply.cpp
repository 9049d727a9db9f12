#include "qbo/QbxmlReply.h"

#include "util/StringUtil.h"

namespace tarn {

void QbxmlReply::Start(std::string& text, const std::string& name, const Attributes& attributes) {
    text += '<';
    text += name;
    for (const auto& [key, value] : attributes) {
        text += ' ';
        text += key;
        text += "=\"";
        AppendEscapedXml(text, value);
        text += '"';
    }
}

void QbxmlReply::Open(const std::string& name, const Attributes& attributes) {
    Start(text_, name, attributes);
    text_ += ">\r\n";
}

void QbxmlReply::Close(const std::string& name) { text_ += "</" + name + ">\r\n"; }

void QbxmlReply::Empty(const std::string& name, const Attributes& attributes) {
    Start(text_, name, attributes);
    text_ += " />\r\n";
}

void QbxmlReply::Element(const std::string& name, const std::string& value, bool always) {
    if (value.empty() && !always) return;
    text_ += '<' + name + '>';
    AppendEscapedXml(text_, value);
    text_ += "</" + name + ">\r\n";
}

void QbxmlReply::Ref(const std::string& name, const std::string& listId, const std::string& fullName) {
    if (listId.empty() && fullName.empty()) return;
    Open(name);
    Element("ListID", listId);
    Element("FullName", fullName);
    Close(name);
}

}  // namespace tarn
