#include "qbo/QboRet.h"

#include <algorithm>
#include <cmath>

#include "qblink/OnlineAccountType.h"

namespace tarn {

namespace {

std::string Str(const nlohmann::json& row, const std::string& path) {
    const nlohmann::json* value = QboFieldMap::At(row, path);
    return value ? QboFieldMap::Text(*value) : std::string();
}

// The figures qbXML answers that QuickBooks Online does not keep as such.
nlohmann::json WithFigures(const QboEntity& entity, const nlohmann::json& row) {
    nlohmann::json copy = row;
    if (entity.Desktop == "Account" && row.contains("AccountType") && row["AccountType"].is_string())
        copy["AccountType"] = OnlineAccountType::ToDesktop(row["AccountType"].get<std::string>());
    if (!entity.IsTxn || entity.Lines.empty()) return copy;
    double subtotal = 0;
    bool subtotalLine = false;
    if (row.contains("Line") && row["Line"].is_array()) {
        for (const nlohmann::json& line : row["Line"]) {
            const std::string type = line.value("DetailType", "");
            const double amount = line.contains("Amount") && line["Amount"].is_number() ? line["Amount"].get<double>() : 0;
            if (type == "SubTotalLineDetail") {
                subtotal = amount;
                subtotalLine = true;
            } else if (type == "SalesItemLineDetail" && !subtotalLine) {
                subtotal += amount;
            }
        }
    }
    copy["_Subtotal"] = subtotal;
    const double total = row.contains("TotalAmt") && row["TotalAmt"].is_number() ? row["TotalAmt"].get<double>() : 0;
    if (row.contains("Balance") && row["Balance"].is_number()) {
        const double balance = row["Balance"].get<double>();
        copy["_AppliedAmount"] = balance - total;
        copy["_IsPaid"] = std::fabs(balance) < 0.005;
    }
    return copy;
}

void WriteLines(const QboEntity& entity, const nlohmann::json& row, QbxmlReply& out) {
    if (!row.contains("Line") || !row["Line"].is_array()) return;
    for (const QboLineKind& kind : entity.Lines) {
        const bool linked = !kind.LinkedType.empty();
        for (const nlohmann::json& line : row["Line"]) {
            if (linked ? QboFieldMap::At(line, "LinkedTxn.0.TxnId") == nullptr
                       : line.value("DetailType", "") != kind.DetailType)
                continue;
            if (*kind.FixedPath != '\0') {
                const nlohmann::json* fixed = QboFieldMap::At(line, kind.FixedPath);
                if (fixed == nullptr || *fixed != kind.FixedValue) continue;
            }
            out.Open(kind.Ret);
            if (!linked) out.Element("TxnLineID", line.value("Id", ""));
            QboFieldMap::ToQbxml(line, kind.RetFields ? *kind.RetFields : *kind.Fields, out);
            out.Close(kind.Ret);
        }
    }
}

}  // namespace

void QboRet::Write(const QboEntity& entity, const nlohmann::json& row, bool withLines, QbxmlReply& out) {
    const std::string ret = entity.Desktop + "Ret";
    out.Open(ret);
    out.Element(entity.IsTxn ? "TxnID" : "ListID", Str(row, "Id"));
    out.Element("TimeCreated", Str(row, "MetaData.CreateTime"));
    out.Element("TimeModified", Str(row, "MetaData.LastUpdatedTime"));
    out.Element("EditSequence", Str(row, "SyncToken"));
    if (!entity.IsTxn) {
        const std::string nameField = entity.Qbo == "Customer" || entity.Qbo == "Vendor" || entity.Qbo == "Employee"
                                          ? "DisplayName"
                                          : "Name";
        const std::string fullName = row.value("FullyQualifiedName", Str(row, nameField));
        const size_t colon = fullName.rfind(':');
        std::string name = Str(row, nameField);
        if (entity.Hierarchical && colon != std::string::npos) name = fullName.substr(colon + 1);
        out.Element("Name", name);
        if (entity.HasFullName) out.Element("FullName", fullName);
        if (const nlohmann::json* active = QboFieldMap::At(row, "Active")) out.Element("IsActive", QboFieldMap::Text(*active));
        if (entity.Hierarchical) {
            if (colon != std::string::npos && row.contains("ParentRef"))
                out.Ref("ParentRef", Str(row, "ParentRef.value"), fullName.substr(0, colon));
            out.Element("Sublevel", std::to_string(std::count(fullName.begin(), fullName.end(), ':')), true);
        }
    }
    std::vector<QboField> fields = entity.Fields;
    if (!entity.ItemType.empty()) {
        // A service or non-inventory item is either bought and sold
        // (SalesAndPurchase) or one of the two (SalesOrPurchase).
        const bool both = row.contains("PurchaseCost") || row.contains("ExpenseAccountRef");
        const std::string drop = both ? "SalesOrPurchase/" : "SalesAndPurchase/";
        std::erase_if(fields, [&](const QboField& field) { return std::string(field.Qbxml).starts_with(drop); });
    }
    QboFieldMap::ToQbxml(WithFigures(entity, row), fields, out);
    // A payment's applications are part of it, not line items.
    const bool linked = !entity.Lines.empty() && !entity.Lines.front().LinkedType.empty();
    if (withLines || linked) WriteLines(entity, row, out);
    out.Close(ret);
}

}  // namespace tarn
