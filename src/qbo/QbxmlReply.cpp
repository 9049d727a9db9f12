#include "qbo/QbxmlReply.h"

#include "util/StringUtil.h"

namespace tarn {

void QbxmlReply::Open(const std::string& name, const Attributes& attributes) {
    AppendXmlStartTag(text_, name, attributes);
    text_ += ">\r\n";
}

void QbxmlReply::Close(const std::string& name) { text_ += "</" + name + ">\r\n"; }

void QbxmlReply::Empty(const std::string& name, const Attributes& attributes) {
    AppendXmlStartTag(text_, name, attributes);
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
