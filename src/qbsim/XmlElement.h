#pragma once
#include <libxml/tree.h>

#include <optional>
#include <string>
#include <vector>

namespace tarn {

// A read-only view of one element of a parsed request. The document must
// outlive it.
class XmlElement {
public:
    explicit XmlElement(xmlNodePtr node) : node_(node) {}

    std::string Name() const;
    // The element's text content.
    std::string Text() const;
    std::optional<std::string> Attribute(const char* name) const;
    // Child elements, all or those of one name, in document order.
    std::vector<XmlElement> Children() const;
    std::vector<XmlElement> Children(const char* name) const;
    std::optional<XmlElement> Child(const char* name) const;
    // The element at `path` ("SalesOrPurchase/AccountRef") below this one.
    std::optional<XmlElement> ChildAt(const std::string& path) const;
    // The text of the element at `path` ("BillAddress/City") below this one.
    std::optional<std::string> TextAt(const std::string& path) const;
    // The parsed node itself.
    xmlNodePtr Node() const { return node_; }

private:
    xmlNodePtr node_;
};

}  // namespace tarn
