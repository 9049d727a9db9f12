#pragma once
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "qbo/QbxmlNode.h"
#include "qbo/QbxmlReply.h"

namespace tarn {

class QboReferences;

// How one qbXML element and one QuickBooks Online JSON field meet.
enum class FieldKind {
    Text,     // text both ways
    Bool,     // true/false
    Amount,   // a number; written with two decimals
    Number,   // a number; written as it stands (quantities)
    Ref,      // <XRef><ListID/><FullName/></XRef> <-> {"value","name"}
    Address,  // Addr1..5, City, State, PostalCode, Country <-> Line1..5, City, CountrySubDivisionCode, ...
};

struct QboField {
    const char* Qbxml;    // element path below the Add/Mod/Ret ("SalesOrPurchase/Desc")
    const char* Json;     // field path in the entity ("PrimaryPhone.FreeFormNumber")
    FieldKind Kind = FieldKind::Text;
    const char* RefList = "";  // Ref: the QuickBooks Online entity named ("Term")
    bool Writable = true;      // false: only answered (Balance)
};

// Converts between qbXML elements and QuickBooks Online JSON by a table of
// fields. Unknown elements of a request are not in the table and are left
// out; the caller says which ones QuickBooks Online cannot take.
class QboFieldMap {
public:
    // Sets the JSON field of every writable row whose element `in` has.
    // References by FullName are looked up through `refs` (which throws a
    // QboStatusError for an unknown one); `object` names the request's
    // object for that message.
    static void ToJson(const QbxmlNode& in, const std::vector<QboField>& fields, nlohmann::json& out,
                       QboReferences& refs, const std::string& object);
    // Writes the element of every row whose JSON field `in` has, in row order.
    static void ToQbxml(const nlohmann::json& in, const std::vector<QboField>& fields, QbxmlReply& out);

    // The value at a dotted path; nullptr when missing.
    static const nlohmann::json* At(const nlohmann::json& in, const std::string& path);
    static void Set(nlohmann::json& out, const std::string& path, nlohmann::json value);
    // A JSON value as qbXML text: strings as they are, numbers per kind.
    static std::string Text(const nlohmann::json& value, FieldKind kind = FieldKind::Text);
    static std::string AmountText(double amount);
    // A qbXML number ("1,234.50" is refused) as JSON; nothing when it does not read.
    static std::optional<double> Number(const std::string& text);
};

}  // namespace tarn
