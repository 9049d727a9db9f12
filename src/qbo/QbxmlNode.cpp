#include "qbo/QbxmlNode.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>

#include "util/Windows1252.h"

namespace tarn {

namespace {

std::string Chars(const xmlChar* text) { return text ? reinterpret_cast<const char*>(text) : ""; }

QbxmlNode Convert(xmlNode* element) {
    QbxmlNode node;
    node.Name = Chars(element->name);
    for (xmlAttr* attribute = element->properties; attribute; attribute = attribute->next) {
        xmlChar* value = xmlNodeListGetString(element->doc, attribute->children, 1);
        node.Attributes[Chars(attribute->name)] = Chars(value);
        xmlFree(value);
    }
    for (xmlNode* child = element->children; child; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            node.Children.push_back(Convert(child));
        } else if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            node.Text += Chars(child->content);
        }
    }
    if (!node.Children.empty()) node.Text.clear();
    return node;
}

}  // namespace

const QbxmlNode* QbxmlNode::Child(const std::string& name) const {
    for (const QbxmlNode& child : Children)
        if (child.Name == name) return &child;
    return nullptr;
}

std::vector<const QbxmlNode*> QbxmlNode::All(const std::string& name) const {
    std::vector<const QbxmlNode*> found;
    for (const QbxmlNode& child : Children)
        if (child.Name == name) found.push_back(&child);
    return found;
}

const QbxmlNode* QbxmlNode::Find(const std::string& path) const {
    const QbxmlNode* node = this;
    for (size_t start = 0; node != nullptr;) {
        const size_t slash = path.find('/', start);
        node = node->Child(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return node;
}

std::string QbxmlNode::Value(const std::string& path) const {
    const QbxmlNode* node = Find(path);
    return node ? node->Text : std::string();
}

bool QbxmlNode::Has(const std::string& path) const { return Find(path) != nullptr; }

std::string QbxmlNode::Attribute(const std::string& name) const {
    auto found = Attributes.find(name);
    return found == Attributes.end() ? std::string() : found->second;
}

std::unique_ptr<QbxmlNode> QbxmlNode::Parse(const std::string& text, std::string& version) {
    const bool declared = Windows1252::DeclaresEncoding(text);
    const std::string utf8 = declared ? text : Windows1252::ToUtf8(text);
    xmlDoc* document = xmlReadMemory(utf8.data(), static_cast<int>(utf8.size()), nullptr, declared ? nullptr : "UTF-8",
                                     XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS);
    if (document == nullptr) return nullptr;
    version.clear();
    for (xmlNode* node = document->children; node; node = node->next) {
        if (node->type != XML_PI_NODE || Chars(node->name) != "qbxml") continue;
        const std::string content = Chars(node->content);
        const size_t at = content.find("version");
        const size_t open = content.find_first_of("\"'", at == std::string::npos ? 0 : at);
        if (at == std::string::npos || open == std::string::npos) continue;
        const size_t close = content.find(content[open], open + 1);
        if (close != std::string::npos) version = content.substr(open + 1, close - open - 1);
    }
    xmlNode* root = xmlDocGetRootElement(document);
    std::unique_ptr<QbxmlNode> tree;
    if (root != nullptr && Chars(root->name) == "QBXML") tree = std::make_unique<QbxmlNode>(Convert(root));
    xmlFreeDoc(document);
    return tree;
}

}  // namespace tarn
