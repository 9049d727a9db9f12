#include "qbsim/KeptFields.h"

#include <algorithm>

#include "qbsim/QbText.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

// Field and pair separators of the stored text: control characters that a
// qbXML text value cannot hold.
constexpr char kPathEnd = '\x1F';
constexpr char kFieldEnd = '\x1E';

std::string TopName(const std::string& path) { return path.substr(0, path.find('/')); }

void Leaves(const XmlElement& element, const std::string& path, std::vector<std::pair<std::string, std::string>>& out) {
    const auto children = element.Children();
    if (children.empty()) {
        out.emplace_back(path, element.Text());
        return;
    }
    for (const XmlElement& child : children) Leaves(child, path + "/" + child.Name(), out);
}

}  // namespace

KeptFields::KeptFields(const std::string& text) {
    for (size_t start = 0; start < text.size();) {
        const size_t pathEnd = text.find(kPathEnd, start);
        const size_t end = text.find(kFieldEnd, start);
        if (pathEnd == std::string::npos || end == std::string::npos || pathEnd > end) break;
        fields_.emplace_back(text.substr(start, pathEnd - start), text.substr(pathEnd + 1, end - pathEnd - 1));
        start = end + 1;
    }
}

void KeptFields::Drop(const std::string& name) {
    std::erase_if(fields_, [&](const auto& field) { return TopName(field.first) == name; });
}

void KeptFields::WriteAddressBlock(QbxmlWriter& out, const std::string& address, const std::string& block) const {
    auto part = [&](const char* name) { return Value(address + "/" + name); };
    const auto lines = QbText::AddressBlock({part("Addr1"), part("Addr2"), part("Addr3"), part("Addr4"), part("Addr5")},
                                            part("City"), part("State"), part("PostalCode"), part("Country"));
    std::vector<std::pair<std::string, std::string>> fields;
    for (size_t i = 0; i < lines.size(); ++i) fields.emplace_back(block + "/Addr" + std::to_string(i + 1), lines[i]);
    out.Fields(fields);
}

bool KeptFields::Has(const std::string& name) const {
    return std::any_of(fields_.begin(), fields_.end(), [&](const auto& field) { return TopName(field.first) == name; });
}

std::string KeptFields::Value(const std::string& path) const {
    for (const auto& [kept, value] : fields_)
        if (kept == path) return value;
    return {};
}

void KeptFields::Take(const XmlElement& element, std::initializer_list<const char*> names, const RefLists& lists,
                      const std::string& in) {
    for (const char* name : names) {
        auto child = element.Child(name);
        if (!child) continue;
        Drop(name);
        ListStore* store = lists ? lists(name) : nullptr;
        if (store) {
            std::string named;
            auto found = store->Resolve(*child, named);
            if (!found) throw StatusError(QbxmlStatus::InvalidReference(store->Kinds().front()->ObjectName, named, in));
            fields_.emplace_back(std::string(name) + "/ListID", found->ListID);
            fields_.emplace_back(std::string(name) + "/FullName", found->FullName);
            continue;
        }
        Leaves(*child, name, fields_);
        // Flags are kept as QuickBooks writes them.
        if (std::string_view(name).starts_with("Is")) fields_.back().second = QbText::Bool(QbText::IsTrue(fields_.back().second));
    }
}

void KeptFields::Default(const std::string& path, const std::string& value) {
    if (value.empty() || Has(TopName(path))) return;
    fields_.emplace_back(path, value);
}

void KeptFields::DefaultGroup(const std::vector<std::pair<std::string, std::string>>& fields) {
    if (fields.empty() || Has(TopName(fields.front().first))) return;
    for (const auto& [path, value] : fields)
        if (!value.empty()) fields_.emplace_back(path, value);
}

void KeptFields::DefaultRef(const std::string& refName, const std::optional<ListRecord>& record) {
    if (!record || Has(refName)) return;
    fields_.emplace_back(refName + "/ListID", record->ListID);
    fields_.emplace_back(refName + "/FullName", record->FullName);
}

void KeptFields::Write(QbxmlWriter& out, std::initializer_list<const char*> names) const {
    for (const char* name : names) {
        std::vector<std::pair<std::string_view, std::string_view>> pairs;
        for (const auto& [path, value] : fields_)
            if (TopName(path) == name) pairs.emplace_back(path, value);
        out.Fields(pairs);
    }
}

std::string KeptFields::ValueMark(const std::string& value) { return kPathEnd + value + kFieldEnd; }

std::string KeptFields::Text() const {
    std::string text;
    for (const auto& [path, value] : fields_) text += path + kPathEnd + value + kFieldEnd;
    return text;
}

}  // namespace tarn
