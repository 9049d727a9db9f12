#include "qbosim/QboBooks.h"

#include <algorithm>

#include "qbosim/QboFault.h"
#include "qbosim/QboQuery.h"
#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr std::string_view kDeleted = " (deleted)";

bool Has(const Json& object, const char* key) { return object.is_object() && object.contains(key); }

bool Active(const Json& doc) { return !Has(doc, "Active") || !doc["Active"].is_boolean() || doc["Active"].get<bool>(); }

// What the API keeps itself and a client cannot set.
const std::vector<const char*>& ReadOnly() {
    static const std::vector<const char*> fields = {"SyncToken", "MetaData", "domain", "sparse", "FullyQualifiedName",
                                                    "Balance", "BalanceWithJobs", "CurrentBalance",
                                                    "CurrentBalanceWithSubAccounts", "Level", "UnappliedAmt",
                                                    "RemainingCredit", "Deposit"};
    return fields;
}

std::string Classification(const std::string& accountType) {
    static const std::pair<const char*, const char*> kinds[] = {
        {"Bank", "Asset"}, {"Other Current Asset", "Asset"}, {"Fixed Asset", "Asset"}, {"Other Asset", "Asset"},
        {"Accounts Receivable", "Asset"}, {"Equity", "Equity"}, {"Expense", "Expense"},
        {"Other Expense", "Expense"}, {"Cost of Goods Sold", "Expense"}, {"Accounts Payable", "Liability"},
        {"Credit Card", "Liability"}, {"Long Term Liability", "Liability"}, {"Other Current Liability", "Liability"},
        {"Income", "Revenue"}, {"Other Income", "Revenue"}};
    for (const auto& [type, classification] : kinds)
        if (accountType == type) return classification;
    return {};
}

std::string WithoutDeleted(std::string name) {
    if (name.size() > kDeleted.size() && name.compare(name.size() - kDeleted.size(), kDeleted.size(), kDeleted) == 0)
        name.resize(name.size() - kDeleted.size());
    return name;
}

// The unique name of a list element: its display name, or its full name in a hierarchy.
std::string NameKey(const QboEntityKind& kind, const Json& doc) {
    if (kind.NameScope == "Names") return QboJson::Text(doc, "DisplayName");
    if (!kind.SubFlag.empty()) return QboJson::Text(doc, "FullyQualifiedName");
    return QboJson::Text(doc, kind.NameField);
}

}  // namespace

QboBooks::QboBooks(QboStore& store, std::function<int64_t()> now)
    : store_(store), now_(now), ledger_(store, now) {}

Json QboBooks::Read(const QboEntityKind& kind, const std::string& id) {
    std::optional<Json> doc = store_.Find(kind.Name, kind.Kind == QboEntityKind::Category::Singleton ? "1" : id);
    if (!doc) throw QboFault::NotFound();
    return *doc;
}

Json QboBooks::Create(const QboEntityKind& kind, const Json& body) {
    if (!body.is_object()) throw QboFault::Unsupported(kind.Name, kind.Name);
    if (kind.Kind == QboEntityKind::Category::Singleton || kind.Name == "TaxCode") throw QboFault::Operation("Create");
    Json doc = body;
    doc.erase("Id");
    doc = Shape(kind, std::move(doc), nullptr);
    Json stored;
    stored["Id"] = store_.NextId(kind.Name);
    stored["SyncToken"] = "0";
    const std::string now = QboJson::DateTime(now_());
    stored["MetaData"] = {{"CreateTime", now}, {"LastUpdatedTime", now}};
    for (auto& [key, value] : doc.items()) stored[key] = value;
    stored["domain"] = "QBO";
    stored["sparse"] = false;
    if (kind.IsTransaction()) {
        store_.Put(kind.Name, "", "", stored);
        ledger_.Apply(kind, stored, +1);
    } else {
        Save(kind, stored);
    }
    return stored;
}

Json QboBooks::Current(const QboEntityKind& kind, const Json& body) {
    if (!body.is_object()) throw QboFault::Unsupported(kind.Name, kind.Name);
    const std::string id = kind.Kind == QboEntityKind::Category::Singleton && !Has(body, "Id") ? "1" : QboJson::Text(body, "Id");
    if (id.empty()) throw QboFault::Required("Id");
    if (!Has(body, "SyncToken")) throw QboFault::Required("SyncToken");
    std::optional<Json> existing = store_.Find(kind.Name, id);
    if (!existing) throw QboFault::NotFound();
    if (QboJson::Text(body, "SyncToken") != QboJson::Text(*existing, "SyncToken")) throw QboFault::Stale();
    return *existing;
}

Json QboBooks::Update(const QboEntityKind& kind, const Json& body) {
    const Json existing = Current(kind, body);
    const bool sparse = Has(body, "sparse") && body["sparse"].is_boolean() && body["sparse"].get<bool>();
    Json doc = sparse ? existing : Json::object();
    for (auto& [key, value] : body.items()) doc[key] = value;
    if (!sparse && kind.IsList() && !Has(doc, "Active")) doc["Active"] = true;
    if (kind.IsTransaction()) ledger_.Apply(kind, existing, -1);
    doc = Shape(kind, std::move(doc), &existing);
    Json stored;
    stored["Id"] = existing["Id"];
    stored["SyncToken"] = std::to_string(std::stoll(QboJson::Text(existing, "SyncToken")) + 1);
    stored["MetaData"] = {{"CreateTime", existing["MetaData"]["CreateTime"]},
                          {"LastUpdatedTime", QboJson::DateTime(now_())}};
    for (auto& [key, value] : doc.items())
        if (key != "Id") stored[key] = value;
    stored["domain"] = "QBO";
    stored["sparse"] = false;
    if (kind.IsTransaction()) {
        store_.Put(kind.Name, "", "", stored);
        ledger_.Apply(kind, stored, +1);
    } else if (kind.IsList()) {
        Save(kind, stored);
        if (NameKey(kind, stored) != NameKey(kind, existing)) RenameChildren(kind, stored);
    } else {
        store_.Put(kind.Name, "", "", stored);
    }
    return stored;
}

Json QboBooks::Delete(const QboEntityKind& kind, const Json& body) {
    if (!kind.IsTransaction()) throw QboFault::Operation("Delete");
    const Json existing = Current(kind, body);
    ledger_.CheckDeletable(kind, existing);
    ledger_.Apply(kind, existing, -1);
    store_.Remove(kind.Name, QboJson::Text(existing, "Id"));
    return Json{{"status", "Deleted"}, {"domain", "QBO"}, {"Id", existing["Id"]}};
}

Json QboBooks::Shape(const QboEntityKind& kind, Json doc, const Json* existing) {
    for (const char* field : ReadOnly()) doc.erase(field);
    if (kind.IsTransaction()) {
        if (!kind.Party.empty() && QboJson::RefValue(doc, kind.Party.c_str()).empty())
            throw QboFault::Required(kind.Party);
        CheckRefs(kind, doc);
        ledger_.Shape(kind, doc, existing);
    } else if (kind.IsList()) {
        CheckRefs(kind, doc);
        ShapeList(kind, doc, existing);
    }
    return doc;
}

void QboBooks::ShapeList(const QboEntityKind& kind, Json& doc, const Json* existing) {
    std::string name = WithoutDeleted(std::string(TrimBlanks(QboJson::Text(doc, kind.NameField))));
    if (name.empty() && kind.NameScope == "Names") {
        name = QboJson::Text(doc, "CompanyName");
        if (name.empty())
            name = std::string(TrimBlanks(QboJson::Text(doc, "GivenName") + " " + QboJson::Text(doc, "FamilyName")));
    }
    if (name.empty()) throw QboFault::Required(kind.NameField);
    if (!Has(doc, "Active")) doc["Active"] = existing ? (*existing)["Active"] : Json(true);
    const bool active = Active(doc);
    doc[kind.NameField] = active ? name : name + std::string(kDeleted);
    std::string fullName = QboJson::Text(doc, kind.NameField);
    if (!kind.SubFlag.empty()) {
        const std::string parentId = QboJson::RefValue(doc, "ParentRef");
        if (!parentId.empty()) {
            if (existing && parentId == QboJson::Text(*existing, "Id"))
                throw QboFault::Business("An element cannot be its own parent");
            const Json parent = *store_.Find(kind.Name, parentId);  // checked by CheckRefs
            fullName = QboJson::Text(parent, "FullyQualifiedName") + ":" + fullName;
            doc["Level"] = (Has(parent, "Level") ? parent["Level"].get<int64_t>() : 0) + 1;
        } else {
            doc.erase("ParentRef");
        }
        doc[kind.SubFlag] = !parentId.empty();
    }
    if (!kind.SubFlag.empty() || kind.Name == "Customer") doc["FullyQualifiedName"] = fullName;
    if (kind.NameScope == "Names" && !Has(doc, "PrintOnCheckName")) doc["PrintOnCheckName"] = name;
    auto keep = [&](const char* field, const Json& fresh) {
        doc[field] = existing && Has(*existing, field) ? (*existing)[field] : fresh;
    };
    if (kind.Name == "Customer") {
        if (!Has(doc, "BillWithParent")) doc["BillWithParent"] = false;
        if (!Has(doc, "Taxable")) doc["Taxable"] = false;
        keep("Balance", QboJson::Amount(0));
        keep("BalanceWithJobs", QboJson::Amount(0));
        if (!Has(doc, "CurrencyRef")) doc["CurrencyRef"] = {{"value", "USD"}, {"name", "United States Dollar"}};
        if (!Has(doc, "PreferredDeliveryMethod")) doc["PreferredDeliveryMethod"] = "Print";
    } else if (kind.Name == "Vendor") {
        keep("Balance", QboJson::Amount(0));
        if (!Has(doc, "Vendor1099")) doc["Vendor1099"] = false;
        if (!Has(doc, "CurrencyRef")) doc["CurrencyRef"] = {{"value", "USD"}, {"name", "United States Dollar"}};
    } else if (kind.Name == "Employee") {
        if (!Has(doc, "BillableTime")) doc["BillableTime"] = false;
    } else if (kind.Name == "Account") {
        const std::string type = QboJson::Text(doc, "AccountType");
        if (type.empty()) throw QboFault::Required("AccountType");
        const std::string classification = Classification(type);
        if (classification.empty()) throw QboFault::Unsupported("AccountType " + type, "AccountType");
        doc["Classification"] = classification;
        keep("CurrentBalance", QboJson::Amount(0));
        keep("CurrentBalanceWithSubAccounts", QboJson::Amount(0));
        if (!Has(doc, "CurrencyRef")) doc["CurrencyRef"] = {{"value", "USD"}, {"name", "United States Dollar"}};
    } else if (kind.Name == "Item") {
        if (!Has(doc, "Type")) doc["Type"] = "Service";
        const std::string type = QboJson::Text(doc, "Type");
        if (type != "Service" && type != "NonInventory" && type != "Inventory" && type != "Group" && type != "Category")
            throw QboFault::Unsupported("Type " + type, "Type");
        if ((type == "Service" || type == "Inventory") && !Has(doc, "IncomeAccountRef"))
            throw QboFault::Required("IncomeAccountRef");
        if (type == "NonInventory" && !Has(doc, "IncomeAccountRef") && !Has(doc, "ExpenseAccountRef"))
            throw QboFault::Required("IncomeAccountRef");
        if (type == "Inventory") {
            for (const char* field : {"AssetAccountRef", "ExpenseAccountRef", "InvStartDate"})
                if (!Has(doc, field)) throw QboFault::Required(field);
            if (!Has(doc, "QtyOnHand")) doc["QtyOnHand"] = existing && Has(*existing, "QtyOnHand") ? (*existing)["QtyOnHand"] : Json(0);
            doc["TrackQtyOnHand"] = true;
        } else {
            doc["TrackQtyOnHand"] = false;
        }
        if (!Has(doc, "UnitPrice") && type != "Category") doc["UnitPrice"] = 0;
        if (!Has(doc, "Taxable")) doc["Taxable"] = false;
    } else if (kind.Name == "Term") {
        if (!Has(doc, "Type")) doc["Type"] = "STANDARD";
        if (!Has(doc, "DueDays") && QboJson::Text(doc, "Type") == "STANDARD") doc["DueDays"] = 0;
    } else if (kind.Name == "PaymentMethod") {
        if (!Has(doc, "Type")) doc["Type"] = "NON_CREDIT_CARD";
    }
    const std::string key = NameKey(kind, doc);
    const std::optional<std::pair<std::string, std::string>> holder = store_.FindName(kind.NameScope, key);
    if (holder && !(existing && holder->first == kind.Name && holder->second == QboJson::Text(*existing, "Id")))
        throw QboFault::DuplicateName();
}

void QboBooks::CheckRefs(const QboEntityKind& kind, Json& doc) {
    for (const QboEntityKind::Ref& ref : kind.Refs) {
        const std::string lines = "Line[].";
        if (ref.Path.compare(0, lines.size(), lines) == 0) {
            if (!Has(doc, "Line") || !doc["Line"].is_array()) continue;
            const std::string rest = ref.Path.substr(lines.size());
            const size_t dot = rest.find('.');
            const std::string detail = rest.substr(0, dot);
            const std::string key = rest.substr(dot + 1);
            for (Json& line : doc["Line"])
                if (Has(line, detail.c_str()) && line[detail].is_object()) CheckRef(ref, line[detail], key, "Line." + rest);
            continue;
        }
        const size_t dot = ref.Path.find('.');
        if (dot == std::string::npos) {
            CheckRef(ref, doc, ref.Path, ref.Path);
        } else {
            const std::string outer = ref.Path.substr(0, dot);
            if (Has(doc, outer.c_str()) && doc[outer].is_object()) CheckRef(ref, doc[outer], ref.Path.substr(dot + 1), ref.Path);
        }
    }
}

void QboBooks::CheckRef(const QboEntityKind::Ref& ref, Json& holder, const std::string& key, const std::string& element) {
    if (!Has(holder, key.c_str())) return;
    Json& reference = holder[key];
    if (reference.is_null()) {
        holder.erase(key);
        return;
    }
    std::string value = QboJson::Text(reference, "value");
    if (value.empty()) throw QboFault::Required(element + ".value");
    const QboEntityKind& target = *QboEntityKind::Named(ref.Target);
    const std::optional<Json> named = store_.Find(target.Name, value);
    if (!named) throw QboFault::InvalidReference(target.RefWord, value, element);
    if (!Active(*named)) throw QboFault::NotFound();
    Json made = {{"value", value}};
    if (target.RefNamed) {
        const std::string full = QboJson::Text(*named, "FullyQualifiedName");
        made["name"] = full.empty() ? QboJson::Text(*named, target.NameField) : full;
    }
    reference = std::move(made);
}

void QboBooks::Save(const QboEntityKind& kind, const Json& doc) {
    store_.Put(kind.Name, kind.NameScope, NameKey(kind, doc), doc);
}

void QboBooks::RenameChildren(const QboEntityKind& kind, const Json& parent) {
    if (kind.SubFlag.empty()) return;
    const std::string parentId = QboJson::Text(parent, "Id");
    for (Json child : store_.All(kind.Name)) {
        if (QboJson::RefValue(child, "ParentRef") != parentId) continue;
        const std::string full = QboJson::Text(parent, "FullyQualifiedName") + ":" + QboJson::Text(child, kind.NameField);
        child["FullyQualifiedName"] = full;
        child["ParentRef"]["name"] = parent["FullyQualifiedName"];
        child["Level"] = (Has(parent, "Level") ? parent["Level"].get<int64_t>() : 0) + 1;
        if (kind.NameScope != "Names") {  // a display name does not change with its parent's
            const std::optional<std::pair<std::string, std::string>> holder = store_.FindName(kind.NameScope, full);
            if (holder && holder->second != QboJson::Text(child, "Id")) throw QboFault::DuplicateName();
        }
        Save(kind, child);
        RenameChildren(kind, child);
    }
}

std::vector<Json> QboBooks::Candidates(const QboEntityKind& kind, const QboQuery& query) {
    // The unique name as the store keeps it: a display name, or a full name in a hierarchy.
    const std::string keyField = kind.NameScope == "Names" ? "DisplayName"
                                 : !kind.SubFlag.empty()   ? "FullyQualifiedName"
                                                           : kind.NameField;
    for (const QboQuery::Condition& condition : query.Where()) {
        const bool byId = condition.Field == "Id";
        const bool byName = !keyField.empty() && condition.Field == keyField;
        if (!byId && !byName) continue;
        auto text = [](const Json& value) { return value.is_string() ? value.get<std::string>() : value.dump(); };
        if (condition.Op == "LIKE" && byName) {
            // 'text%': a range of the name index.
            const std::string pattern = text(condition.Values.front());
            if (pattern.size() > 1 && pattern.back() == '%' && pattern.find('%') == pattern.size() - 1)
                return store_.FindNamePrefix(kind.Name, kind.NameScope, pattern.substr(0, pattern.size() - 1));
            continue;
        }
        if (condition.Op != "=" && condition.Op != "IN") continue;
        std::vector<std::string> ids;
        for (const Json& value : condition.Values) {
            if (byId) {
                ids.push_back(text(value));
            } else if (const auto holder = store_.FindName(kind.NameScope, text(value)); holder && holder->first == kind.Name) {
                ids.push_back(holder->second);
            }
        }
        return store_.FindIds(kind.Name, ids);
    }
    return store_.All(kind.Name);
}

Json QboBooks::Query(std::string_view statement) {
    QboQuery query = QboQuery::Parse(statement);
    const QboEntityKind* kind = QboEntityKind::Named(query.Entity());
    if (kind == nullptr) throw QboFault::Query("Invalid entity name: " + query.Entity());
    const bool activeOnly = kind->IsList() && !query.Mentions("Active");
    std::vector<Json> found;
    for (Json& doc : Candidates(*kind, query))
        if ((!activeOnly || Active(doc)) && query.Matches(doc)) found.push_back(std::move(doc));
    if (query.Count()) return Json{{"totalCount", found.size()}};
    query.Sort(found);
    const size_t start = static_cast<size_t>(query.StartPosition() - 1);
    Json page = Json::array();
    for (size_t i = start; i < found.size() && page.size() < static_cast<size_t>(query.MaxResults()); ++i) {
        if (query.Fields().empty()) {
            page.push_back(std::move(found[i]));
            continue;
        }
        Json picked;
        for (const std::string& field : query.Fields())
            if (const Json* value = QboJson::At(found[i], field)) picked[field] = *value;
        picked["Id"] = found[i]["Id"];
        picked["domain"] = "QBO";
        picked["sparse"] = true;
        page.push_back(std::move(picked));
    }
    if (page.empty()) return Json::object();
    const size_t returned = page.size();
    return Json{{kind->Name, std::move(page)}, {"startPosition", query.StartPosition()}, {"maxResults", returned}};
}

}  // namespace tarn
