#include "qbsim/XmlElement.h"

#include <cstring>

namespace tarn {

namespace {

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

std::string XmlElement::Name() const { return Chars(node_->name); }

std::string XmlElement::Text() const {
    xmlChar* content = xmlNodeGetContent(node_);
    std::string text = content ? Chars(content) : "";
    xmlFree(content);
    return text;
}

std::optional<std::string> XmlElement::Attribute(const char* name) const {
    xmlChar* value = xmlGetNoNsProp(node_, reinterpret_cast<const xmlChar*>(name));
    if (value == nullptr) return std::nullopt;
    std::string text = Chars(value);
    xmlFree(value);
    return text;
}

std::vector<XmlElement> XmlElement::Children() const {
    std::vector<XmlElement> children;
    for (xmlNodePtr child = node_->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) children.emplace_back(child);
    return children;
}

std::vector<XmlElement> XmlElement::Children(const char* name) const {
    std::vector<XmlElement> children;
    for (xmlNodePtr child = node_->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(Chars(child->name), name) == 0)
            children.emplace_back(child);
    return children;
}

std::optional<XmlElement> XmlElement::Child(const char* name) const {
    for (xmlNodePtr child = node_->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE && std::strcmp(Chars(child->name), name) == 0)
            return XmlElement(child);
    return std::nullopt;
}

std::optional<XmlElement> XmlElement::ChildAt(const std::string& path) const {
    std::optional<XmlElement> current = *this;
    size_t start = 0;
    while (current && start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        current = current->Child(path.substr(start, slash - start).c_str());
        start = slash + 1;
    }
    return current;
}

std::optional<std::string> XmlElement::TextAt(const std::string& path) const {
    auto element = ChildAt(path);
    if (!element) return std::nullopt;
    return element->Text();
}

}  // namespace tarn
