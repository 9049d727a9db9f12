#pragma once
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tarn {

// One element of a parsed qbXML request, as UTF-8: its name, attributes,
// text and child elements in order.
struct QbxmlNode {
    std::string Name;
    std::map<std::string, std::string> Attributes;
    std::string Text;
    std::vector<QbxmlNode> Children;

    // The first child of that name; nullptr when none.
    const QbxmlNode* Child(const std::string& name) const;
    // Every child of that name.
    std::vector<const QbxmlNode*> All(const std::string& name) const;
    // The descendant on the path "A/B/C" (first children of those names);
    // nullptr when missing.
    const QbxmlNode* Find(const std::string& path) const;
    // The text of the descendant on the path "A/B/C"; empty when missing.
    std::string Value(const std::string& path) const;
    bool Has(const std::string& path) const;
    std::string Attribute(const std::string& name) const;

    // Parses a qbXML message set (as the gateway has it: Windows-1252
    // unless it declares its encoding). Returns the QBXML root with the
    // qbXML version of its <?qbxml version?> instruction in `version`;
    // nullptr when the text does not parse.
    static std::unique_ptr<QbxmlNode> Parse(const std::string& text, std::string& version);
};

}  // namespace tarn
