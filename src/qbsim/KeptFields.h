#pragma once
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "qbsim/ListStore.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// The elements of a transaction (or of its line) that the stand-in keeps as
// data without acting on them: addresses, references, flags, notes. Kept as
// one text of (path, value) pairs, in the order the request gave them, and
// written back in the Ret where QuickBooks writes them.
class KeptFields {
public:
    // The list store of the references named `refName` ("TermsRef"), or null
    // for a list the stand-in does not keep (their references are kept as
    // given).
    using RefLists = std::function<ListStore*(const std::string& refName)>;

    KeptFields() = default;
    explicit KeptFields(const std::string& text);

    // Takes the children of `element` named in `names`, replacing any kept
    // under the same name. A reference to a kept list is resolved to its
    // ListID and FullName; one that names nothing is refused (3140, `in`
    // names the transaction).
    void Take(const XmlElement& element, std::initializer_list<const char*> names, const RefLists& lists,
              const std::string& in);
    // Keeps `value` at `path` unless a field of its top element is kept.
    void Default(const std::string& path, const std::string& value);
    // Keeps all of `fields` (paths below one top element) unless a field of
    // that element is kept: a default address.
    void DefaultGroup(const std::vector<std::pair<std::string, std::string>>& fields);
    // A reference to `record` unless one of that name is kept.
    void DefaultRef(const std::string& refName, const std::optional<ListRecord>& record);
    // The kept address `address` as QuickBooks prints it, as the aggregate
    // `block` ("ShipAddressBlock"); nothing when no part of it is kept.
    void WriteAddressBlock(QbxmlWriter& out, const std::string& address, const std::string& block) const;
    bool Has(const std::string& name) const;
    // The value kept at `path`, "" when none.
    std::string Value(const std::string& path) const;

    // Writes the kept fields of `names`, in that order.
    void Write(QbxmlWriter& out, std::initializer_list<const char*> names) const;
    std::string Text() const;
    // What the stored text holds for a field whose value is `value`, and
    // nothing else does: a search for a kept reference by its ListID.
    static std::string ValueMark(const std::string& value);

private:
    void Drop(const std::string& name);

    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace tarn
