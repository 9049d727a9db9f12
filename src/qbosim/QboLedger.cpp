#include "qbosim/QboLedger.h"

#include <algorithm>
#include <cmath>

#include "qbosim/QboFault.h"

namespace tarn {

namespace {

bool Has(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

int64_t Round(double value) { return std::llround(value); }

// The quantity of a line as a number (1 when not given).
double Quantity(const Json& detail) {
    if (Has(detail, "Qty") && detail["Qty"].is_number()) return detail["Qty"].get<double>();
    return 1.0;
}

const char* DetailOf(const Json& line) {
    for (const char* detail : {"SalesItemLineDetail", "SubTotalLineDetail", "DiscountLineDetail",
                               "DescriptionOnly", "AccountBasedExpenseLineDetail", "ItemBasedExpenseLineDetail"}) {
        const std::string type = QboJson::Text(line, "DetailType");
        if (type == detail) return detail;
    }
    for (const char* detail : {"SalesItemLineDetail", "SubTotalLineDetail", "DiscountLineDetail",
                               "AccountBasedExpenseLineDetail", "ItemBasedExpenseLineDetail"})
        if (Has(line, detail)) return detail;
    if (Has(line, "DescriptionLineDetail")) return "DescriptionOnly";
    return nullptr;
}

// A line's amount: as given, or its quantity times its unit price.
int64_t LineAmount(const Json& line, const Json& detail, const char* element) {
    for (const auto& [holder, key] : {std::pair{&line, "Amount"}, std::pair{&detail, "Qty"}, std::pair{&detail, "UnitPrice"}})
        if (Has(*holder, key) && !(*holder)[key].is_number())
            throw QboFault::Unsupported(std::string(element) + "." + key + " is not a number", std::string(element) + "." + key);
    if (Has(line, "Amount")) return QboJson::Cents(line["Amount"]);
    if (Has(detail, "UnitPrice")) return Round(Quantity(detail) * static_cast<double>(QboJson::Cents(detail["UnitPrice"])));
    throw QboFault::Required(std::string(element) + ".Amount");
}

}  // namespace

QboLedger::QboLedger(QboStore& store, std::function<int64_t()> now) : store_(store), now_(std::move(now)) {}

std::string QboLedger::DocNumber(const std::string& entity) {
    return std::to_string(1000 + std::stoll(store_.NextId("DocNumber." + entity)));
}

void QboLedger::Shape(const QboEntityKind& kind, Json& doc, const Json* existing) {
    if (!Has(doc, "TxnDate")) doc["TxnDate"] = existing ? (*existing)["TxnDate"] : Json(QboJson::Date(now_()));
    if (!Has(doc, "CurrencyRef")) doc["CurrencyRef"] = {{"value", "USD"}, {"name", "United States Dollar"}};
    if (kind.Name == "Payment" || kind.Name == "BillPayment") {
        ShapeApplication(kind, doc, kind.Name == "Payment" ? "Invoice" : "Bill");
    } else if (kind.Name == "JournalEntry") {
        ShapeJournal(doc);
    } else if (kind.Name == "Bill" || kind.Name == "PurchaseOrder" || kind.Name == "Purchase") {
        ShapePurchase(kind, doc, existing);
    } else {
        ShapeSales(kind, doc, existing);
    }
}

void QboLedger::ShapeSales(const QboEntityKind& kind, Json& doc, const Json* existing) {
    if (!Has(doc, "Line") || !doc["Line"].is_array() || doc["Line"].empty()) throw QboFault::Required("Line");
    Json lines = Json::array();
    int64_t subtotal = 0;
    std::optional<Json> discount;
    int lineNumber = 0;
    for (const Json& given : doc["Line"]) {
        const char* detail = DetailOf(given);
        if (detail == nullptr) throw QboFault::Required("Line.DetailType");
        const std::string type = detail;
        if (type == "SubTotalLineDetail") continue;  // made anew after the sales lines
        if (type == "DiscountLineDetail") {
            discount = given;
            continue;
        }
        if (type != "SalesItemLineDetail" && type != "DescriptionOnly")
            throw QboFault::Unsupported("Line.DetailType " + type, "Line.DetailType");
        Json line;
        line["Id"] = std::to_string(++lineNumber);
        line["LineNum"] = lineNumber;
        if (Has(given, "Description")) line["Description"] = given["Description"];
        if (type == "DescriptionOnly") {
            line["Amount"] = QboJson::Amount(0);
            line["DetailType"] = "DescriptionOnly";
            line["DescriptionLineDetail"] = Has(given, "DescriptionLineDetail") ? given["DescriptionLineDetail"] : Json::object();
            lines.push_back(std::move(line));
            continue;
        }
        Json detailJson = Has(given, "SalesItemLineDetail") ? given["SalesItemLineDetail"] : Json::object();
        if (!Has(detailJson, "UnitPrice") && !Has(given, "Amount") && Has(detailJson, "ItemRef")) {
            const std::optional<Json> item = store_.Find("Item", QboJson::RefValue(detailJson, "ItemRef"));
            if (item && Has(*item, "UnitPrice")) detailJson["UnitPrice"] = (*item)["UnitPrice"];
        }
        if (!Has(detailJson, "TaxCodeRef")) detailJson["TaxCodeRef"] = {{"value", "NON"}};
        const int64_t amount = LineAmount(given, detailJson, "Line");
        if (!Has(detailJson, "Qty") && Has(detailJson, "UnitPrice")) detailJson["Qty"] = 1;
        line["Amount"] = QboJson::Amount(amount);
        line["DetailType"] = "SalesItemLineDetail";
        line["SalesItemLineDetail"] = std::move(detailJson);
        subtotal += amount;
        lines.push_back(std::move(line));
    }
    lines.push_back({{"Amount", QboJson::Amount(subtotal)}, {"DetailType", "SubTotalLineDetail"},
                     {"SubTotalLineDetail", Json::object()}});
    int64_t discountCents = 0;
    if (discount) {
        Json detail = Has(*discount, "DiscountLineDetail") ? (*discount)["DiscountLineDetail"] : Json::object();
        const bool percent = Has(detail, "PercentBased") && detail["PercentBased"].is_boolean() &&
                             detail["PercentBased"].get<bool>();
        if (percent) {
            const double rate = Has(detail, "DiscountPercent") && detail["DiscountPercent"].is_number()
                                    ? detail["DiscountPercent"].get<double>()
                                    : 0.0;
            discountCents = Round(static_cast<double>(subtotal) * rate / 100.0);
        } else {
            if (!Has(*discount, "Amount")) throw QboFault::Required("Line.Amount");
            discountCents = QboJson::Cents((*discount)["Amount"]);
        }
        lines.push_back({{"Id", std::to_string(++lineNumber)},
                         {"Amount", QboJson::Amount(discountCents)},
                         {"DetailType", "DiscountLineDetail"},
                         {"DiscountLineDetail", std::move(detail)}});
    }
    const int64_t total = subtotal - discountCents;
    doc["Line"] = std::move(lines);
    doc["TxnTaxDetail"] = {{"TotalTax", 0}};
    doc["TotalAmt"] = QboJson::Amount(total);
    if (!Has(doc, "DocNumber") && kind.Name != "Estimate") doc["DocNumber"] = existing && Has(*existing, "DocNumber") ? (*existing)["DocNumber"] : Json(DocNumber(kind.Name));
    if (!Has(doc, "ApplyTaxAfterDiscount")) doc["ApplyTaxAfterDiscount"] = false;
    if (!Has(doc, "PrintStatus")) doc["PrintStatus"] = "NotSet";
    if (!Has(doc, "EmailStatus")) doc["EmailStatus"] = "NotSet";
    if (kind.Name == "Invoice") {
        const int64_t paid = existing ? QboJson::Cents((*existing)["TotalAmt"]) - QboJson::Cents((*existing)["Balance"]) : 0;
        if (total < paid)
            throw QboFault::Business("The invoice total " + QboJson::Amount(total).dump() +
                                     " is less than the payments applied to it (" + QboJson::Amount(paid).dump() + ")");
        if (!Has(doc, "DueDate")) {
            int64_t due = 0;
            QboJson::ParseTime(QboJson::Text(doc, "TxnDate"), due);
            const std::optional<Json> term = store_.Find("Term", QboJson::RefValue(doc, "SalesTermRef"));
            if (term && Has(*term, "DueDays") && (*term)["DueDays"].is_number_integer())
                due += (*term)["DueDays"].get<int64_t>() * 86400 + 3600;  // across a change of summer time
            doc["DueDate"] = QboJson::Date(due);
        }
        doc["Balance"] = QboJson::Amount(total - paid);
        doc["Deposit"] = 0;
        if (!Has(doc, "LinkedTxn")) doc["LinkedTxn"] = existing && Has(*existing, "LinkedTxn") ? (*existing)["LinkedTxn"] : Json::array();
    } else if (kind.Name == "SalesReceipt") {
        doc["Balance"] = 0;
    } else if (kind.Name == "CreditMemo") {
        doc["Balance"] = QboJson::Amount(total);
        doc["RemainingCredit"] = QboJson::Amount(total);
    } else if (kind.Name == "Estimate") {
        if (!Has(doc, "TxnStatus")) doc["TxnStatus"] = "Pending";
    }
}

void QboLedger::ShapePurchase(const QboEntityKind& kind, Json& doc, const Json* existing) {
    if (!Has(doc, "Line") || !doc["Line"].is_array() || doc["Line"].empty()) throw QboFault::Required("Line");
    Json lines = Json::array();
    int64_t total = 0;
    int lineNumber = 0;
    for (const Json& given : doc["Line"]) {
        const char* detail = DetailOf(given);
        if (detail == nullptr) throw QboFault::Required("Line.DetailType");
        const std::string type = detail;
        if (type != "AccountBasedExpenseLineDetail" && type != "ItemBasedExpenseLineDetail")
            throw QboFault::Unsupported("Line.DetailType " + type, "Line.DetailType");
        Json detailJson = Has(given, detail) ? given[detail] : Json::object();
        if (type == "AccountBasedExpenseLineDetail" && !Has(detailJson, "AccountRef"))
            throw QboFault::Required("Line.AccountBasedExpenseLineDetail.AccountRef");
        if (type == "ItemBasedExpenseLineDetail" && !Has(detailJson, "ItemRef"))
            throw QboFault::Required("Line.ItemBasedExpenseLineDetail.ItemRef");
        const int64_t amount = LineAmount(given, detailJson, "Line");
        Json line;
        line["Id"] = std::to_string(++lineNumber);
        line["LineNum"] = lineNumber;
        if (Has(given, "Description")) line["Description"] = given["Description"];
        line["Amount"] = QboJson::Amount(amount);
        line["DetailType"] = type;
        line[type] = std::move(detailJson);
        total += amount;
        lines.push_back(std::move(line));
    }
    doc["Line"] = std::move(lines);
    doc["TotalAmt"] = QboJson::Amount(total);
    if (kind.Name == "Purchase") {
        // A check, a cash or a credit card purchase, paid from AccountRef.
        const std::string paymentType = QboJson::Text(doc, "PaymentType");
        if (paymentType.empty()) throw QboFault::Required("PaymentType");
        if (paymentType != "Check" && paymentType != "Cash" && paymentType != "CreditCard")
            throw QboFault::Unsupported("PaymentType " + paymentType, "PaymentType");
        return;
    }
    if (kind.Name == "PurchaseOrder") {
        if (!Has(doc, "POStatus")) doc["POStatus"] = "Open";
        if (!Has(doc, "DocNumber")) doc["DocNumber"] = existing && Has(*existing, "DocNumber") ? (*existing)["DocNumber"] : Json(DocNumber(kind.Name));
        return;
    }
    const int64_t paid = existing ? QboJson::Cents((*existing)["TotalAmt"]) - QboJson::Cents((*existing)["Balance"]) : 0;
    if (total < paid)
        throw QboFault::Business("The bill total is less than the payments applied to it");
    if (!Has(doc, "DueDate")) doc["DueDate"] = doc["TxnDate"];
    doc["Balance"] = QboJson::Amount(total - paid);
    if (!Has(doc, "LinkedTxn")) doc["LinkedTxn"] = existing && Has(*existing, "LinkedTxn") ? (*existing)["LinkedTxn"] : Json::array();
}

void QboLedger::ShapeJournal(Json& doc) {
    if (!Has(doc, "Line") || !doc["Line"].is_array() || doc["Line"].size() < 2) throw QboFault::Required("Line");
    Json lines = Json::array();
    int64_t debits = 0;
    int64_t credits = 0;
    int lineNumber = 0;
    for (const Json& given : doc["Line"]) {
        if (QboJson::Text(given, "DetailType") != "JournalEntryLineDetail" || !Has(given, "JournalEntryLineDetail"))
            throw QboFault::Required("Line.JournalEntryLineDetail");
        const Json& detail = given["JournalEntryLineDetail"];
        const std::string posting = QboJson::Text(detail, "PostingType");
        if (posting != "Debit" && posting != "Credit")
            throw QboFault::Unsupported("Line.JournalEntryLineDetail.PostingType " + posting,
                                        "Line.JournalEntryLineDetail.PostingType");
        if (!Has(detail, "AccountRef")) throw QboFault::Required("Line.JournalEntryLineDetail.AccountRef");
        const int64_t amount = LineAmount(given, detail, "Line");
        (posting == "Debit" ? debits : credits) += amount;
        Json line;
        line["Id"] = std::to_string(lineNumber++);
        if (Has(given, "Description")) line["Description"] = given["Description"];
        line["Amount"] = QboJson::Amount(amount);
        line["DetailType"] = "JournalEntryLineDetail";
        line["JournalEntryLineDetail"] = detail;
        lines.push_back(std::move(line));
    }
    if (debits != credits)
        throw QboFault::Business("The debits (" + QboJson::Amount(debits).dump() + ") and credits (" +
                                 QboJson::Amount(credits).dump() + ") of the journal entry are not equal");
    doc["Line"] = std::move(lines);
    // Intuit's reference: a journal entry's TotalAmt is always zero.
    doc["TotalAmt"] = 0;
    if (!Has(doc, "Adjustment")) doc["Adjustment"] = false;
}

void QboLedger::ShapeApplication(const QboEntityKind& kind, Json& doc, const char* appliedTo) {
    if (!Has(doc, "TotalAmt")) throw QboFault::Required("TotalAmt");
    if (kind.Name == "BillPayment") {
        const std::string payType = QboJson::Text(doc, "PayType");
        if (payType.empty()) throw QboFault::Required("PayType");
        if (payType != "Check" && payType != "CreditCard") throw QboFault::Unsupported("PayType " + payType, "PayType");
    }
    const int64_t total = QboJson::Cents(doc["TotalAmt"]);
    if (total < 0) throw QboFault::Business("The amount may not be negative");
    const std::string party = QboJson::RefValue(doc, kind.Party.c_str());
    int64_t applied = 0;
    Json lines = Json::array();
    if (Has(doc, "Line") && doc["Line"].is_array()) {
        for (const Json& given : doc["Line"]) {
            if (!Has(given, "Amount")) throw QboFault::Required("Line.Amount");
            const int64_t amount = QboJson::Cents(given["Amount"]);
            if (!Has(given, "LinkedTxn") || !given["LinkedTxn"].is_array() || given["LinkedTxn"].size() != 1)
                throw QboFault::Required("Line.LinkedTxn");
            const Json& link = given["LinkedTxn"][0];
            const std::string txnId = QboJson::Text(link, "TxnId");
            const std::string txnType = QboJson::Text(link, "TxnType");
            // A payment may also use a credit memo's credit, which lowers what it pays.
            const bool credit = kind.Name == "Payment" && txnType == "CreditMemo";
            if (txnType != appliedTo && !credit)
                throw QboFault::Unsupported("Line.LinkedTxn.TxnType " + txnType, "Line.LinkedTxn.TxnType");
            const std::optional<Json> target = store_.Find(txnType, txnId);
            if (!target) throw QboFault::InvalidReference("Transactions", txnId, "Line.LinkedTxn.TxnId");
            if (QboJson::RefValue(*target, kind.Party.c_str()) != party)
                throw QboFault::Business("The " + txnType + " " + txnId + " is not " +
                                         (kind.Name == "Payment" ? "this customer's" : "this vendor's"));
            if (amount <= 0 || amount > QboJson::Cents((*target)["Balance"]))
                throw QboFault::Business("The amount applied to " + txnType + " " + txnId +
                                         " is more than its open balance " + (*target)["Balance"].dump());
            applied += credit ? -amount : amount;
            lines.push_back({{"Amount", QboJson::Amount(amount)},
                             {"LinkedTxn", Json::array({{{"TxnId", txnId}, {"TxnType", txnType}}})}});
        }
    }
    if (applied > total) throw QboFault::Business("The amounts applied are more than the payment's total");
    if (applied < 0) throw QboFault::Business("The credits used are more than the invoices paid");
    doc["Line"] = std::move(lines);
    doc["TotalAmt"] = QboJson::Amount(total);
    if (kind.Name == "Payment") {
        doc["UnappliedAmt"] = QboJson::Amount(total - applied);
        if (!Has(doc, "ProcessPayment")) doc["ProcessPayment"] = false;
    }
}

void QboLedger::Apply(const QboEntityKind& kind, const Json& doc, int sign) {
    const int64_t total = QboJson::Cents(doc["TotalAmt"]);
    const std::string id = QboJson::Text(doc, "Id");
    if (kind.Name == "Invoice") {
        AddToBalance("Customer", QboJson::RefValue(doc, "CustomerRef"), sign * total);
        MoveQuantity(doc, "SalesItemLineDetail", -sign);
    } else if (kind.Name == "SalesReceipt") {
        MoveQuantity(doc, "SalesItemLineDetail", -sign);
    } else if (kind.Name == "CreditMemo") {
        AddToBalance("Customer", QboJson::RefValue(doc, "CustomerRef"), -sign * total);
        MoveQuantity(doc, "SalesItemLineDetail", sign);
    } else if (kind.Name == "Bill") {
        AddToBalance("Vendor", QboJson::RefValue(doc, "VendorRef"), sign * total);
        MoveQuantity(doc, "ItemBasedExpenseLineDetail", sign);
    } else if (kind.Name == "Purchase") {
        MoveQuantity(doc, "ItemBasedExpenseLineDetail", sign);
    } else if (kind.Name == "Payment" || kind.Name == "BillPayment") {
        const bool payment = kind.Name == "Payment";
        AddToBalance(payment ? "Customer" : "Vendor", QboJson::RefValue(doc, kind.Party.c_str()), -sign * total);
        for (const Json& line : doc["Line"]) {
            const Json& link = line["LinkedTxn"][0];
            Settle(QboJson::Text(link, "TxnType"), QboJson::Text(link, "TxnId"), -sign * QboJson::Cents(line["Amount"]),
                   id, payment ? "Payment" : "BillPaymentCheck", sign);
        }
    }
}

void QboLedger::CheckDeletable(const QboEntityKind& kind, const Json& doc) {
    if (kind.Name != "Invoice" && kind.Name != "Bill" && kind.Name != "CreditMemo") return;
    if (QboJson::Cents(doc["TotalAmt"]) != QboJson::Cents(doc["Balance"]))
        throw QboFault::Business("Payments are applied to this " + kind.Name +
                                 "; delete them or take them off before deleting it");
}

void QboLedger::AddToBalance(const std::string& entity, const std::string& id, int64_t cents) {
    if (cents == 0) return;
    std::optional<Json> element = store_.Find(entity, id);
    bool own = true;
    while (element) {
        Json& doc = *element;
        if (own) doc["Balance"] = QboJson::Amount(QboJson::Cents(doc["Balance"]) + cents);
        if (entity == "Customer")
            doc["BalanceWithJobs"] = QboJson::Amount(QboJson::Cents(doc["BalanceWithJobs"]) + cents);
        store_.Replace(entity, doc);
        own = false;
        if (entity != "Customer") break;
        const std::string parent = QboJson::RefValue(doc, "ParentRef");
        element = parent.empty() ? std::nullopt : store_.Find(entity, parent);
    }
}

void QboLedger::MoveQuantity(const Json& doc, const char* detail, int sign) {
    for (const Json& line : doc["Line"]) {
        if (!Has(line, detail)) continue;
        const Json& lineDetail = line[detail];
        std::optional<Json> item = store_.Find("Item", QboJson::RefValue(lineDetail, "ItemRef"));
        if (!item || QboJson::Text(*item, "Type") != "Inventory") continue;
        const double onHand = Has(*item, "QtyOnHand") && (*item)["QtyOnHand"].is_number() ? (*item)["QtyOnHand"].get<double>() : 0.0;
        const double moved = onHand + sign * Quantity(lineDetail);
        (*item)["QtyOnHand"] = std::floor(moved) == moved ? Json(static_cast<int64_t>(moved)) : Json(moved);
        store_.Replace("Item", *item);
    }
}

void QboLedger::Settle(const std::string& entity, const std::string& id, int64_t cents, const std::string& payerId,
                       const std::string& payerType, int sign) {
    std::optional<Json> target = store_.Find(entity, id);
    if (!target) return;
    Json& doc = *target;
    doc["Balance"] = QboJson::Amount(QboJson::Cents(doc["Balance"]) + cents);
    if (entity == "CreditMemo") doc["RemainingCredit"] = doc["Balance"];
    Json links = Has(doc, "LinkedTxn") && doc["LinkedTxn"].is_array() ? doc["LinkedTxn"] : Json::array();
    Json kept = Json::array();
    for (const Json& link : links)
        if (!(QboJson::Text(link, "TxnId") == payerId && QboJson::Text(link, "TxnType") == payerType)) kept.push_back(link);
    if (sign > 0) kept.push_back({{"TxnId", payerId}, {"TxnType", payerType}});
    doc["LinkedTxn"] = std::move(kept);
    doc["SyncToken"] = std::to_string(std::stoll(QboJson::Text(doc, "SyncToken")) + 1);
    doc["MetaData"]["LastUpdatedTime"] = QboJson::DateTime(now_());
    store_.Replace(entity, doc);
}

}  // namespace tarn
