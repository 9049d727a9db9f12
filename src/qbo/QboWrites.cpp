#include "qbo/QboWrites.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ctime>

#include "qbo/QboRet.h"
#include "qbo/QboStatusError.h"
#include "qblink/OnlineAccountType.h"

namespace tarn {

namespace {

std::string NowText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
    // strftime's offset is +hhmm; qbXML writes +hh:mm.
    const size_t length = std::strlen(text);
    std::string stamp(text, length - 2);
    stamp += ':';
    stamp.append(text + length - 2, 2);
    return stamp;
}

double Round2(double amount) { return std::round(amount * 100.0) / 100.0; }

std::string Amount2(int64_t cents) { return QboFieldMap::Text(static_cast<double>(cents) / 100.0, FieldKind::Amount); }

// QuickBooks Desktop refuses a journal entry whose debits and credits
// differ; it is refused the same way before anything is sent.
void CheckBalanced(const nlohmann::json& body) {
    int64_t debits = 0;
    int64_t credits = 0;
    for (const nlohmann::json& line : body.value("Line", nlohmann::json::array())) {
        const int64_t cents = std::llround(line.value("Amount", 0.0) * 100.0);
        const nlohmann::json* posting = QboFieldMap::At(line, "JournalEntryLineDetail.PostingType");
        (posting != nullptr && *posting == "Credit" ? credits : debits) += cents;
    }
    if (debits != credits)
        throw QboStatusError(QboStatus::Make(
            3180, "Error",
            "There was an error when saving a JournalEntry. QuickBooks error message: Transaction not in balance. "
            "The debits (" + Amount2(debits) + ") and credits (" + Amount2(credits) + ") must be equal."));
}

}  // namespace

nlohmann::json QboWrites::Lines(const QbxmlNode& element, const QboEntity& entity, bool mod) {
    nlohmann::json lines = nlohmann::json::array();
    for (const QboLineKind& kind : entity.Lines) {
        const std::string name = mod ? kind.Mod : kind.Add;
        if (name.empty()) continue;
        for (const QbxmlNode* line : element.All(name)) {
            nlohmann::json json = nlohmann::json::object();
            if (!kind.DetailType.empty()) json["DetailType"] = kind.DetailType;
            QboFieldMap::ToJson(*line, *kind.Fields, json, refs_, entity.Desktop);
            if (!kind.LinkedType.empty()) QboFieldMap::Set(json, "LinkedTxn.0.TxnType", kind.LinkedType);
            if (*kind.FixedPath != '\0') QboFieldMap::Set(json, kind.FixedPath, kind.FixedValue);
            if (mod && line->Has("TxnLineID") && line->Value("TxnLineID") != "-1") json["Id"] = line->Value("TxnLineID");
            if (*kind.Quantity != '\0') {
                const nlohmann::json* quantity = QboFieldMap::At(json, kind.Quantity);
                const nlohmann::json* price = QboFieldMap::At(json, kind.Price);
                if (!json.contains("Amount")) {
                    json["Amount"] = Round2((quantity ? quantity->get<double>() : 1.0) * (price ? price->get<double>() : 0.0));
                } else if (price == nullptr && quantity != nullptr && quantity->get<double>() != 0) {
                    const double unit = json["Amount"].get<double>() / quantity->get<double>();
                    QboFieldMap::Set(json, kind.Price, unit);
                }
            }
            if (!kind.DetailType.empty() && !json.contains(kind.DetailType)) json[kind.DetailType] = nlohmann::json::object();
            if (!json.contains("Amount")) json["Amount"] = 0.0;
            lines.push_back(std::move(json));
        }
    }
    return lines;
}

nlohmann::json QboWrites::Body(const QbxmlNode& element, const QboEntity& entity, bool mod) {
    nlohmann::json body = nlohmann::json::object();
    if (!entity.IsTxn) {
        const std::string nameField = QboReferences::NameField(entity.Qbo);
        if (element.Has("Name")) body[nameField] = element.Value("Name");
        if (!mod && element.Value("Name").empty()) throw QboStatusError(QboStatus::Required("Name"));
        if (element.Has("IsActive")) body["Active"] = element.Value("IsActive") == "true";
        if (entity.Hierarchical) {
            if (const QbxmlNode* parent = element.Child("ParentRef")) {
                const std::string parentEntity = entity.Qbo;
                body["ParentRef"] = {{"value", refs_.IdOf(parentEntity, *parent, entity.Desktop)}};
                if (entity.Qbo == "Customer") body["Job"] = true;
                if (entity.Qbo == "Account" || entity.Qbo == "Item" || entity.Qbo == "Class") body["SubAccount"] = true;
                if (entity.Qbo == "Item") {
                    body.erase("SubAccount");
                    body["SubItem"] = true;
                }
                if (entity.Qbo == "Class") {
                    body.erase("SubAccount");
                    body["SubClass"] = true;
                }
            }
        }
        if (!entity.ItemType.empty() && !mod) {
            body["Type"] = entity.ItemType;
            if (entity.ItemType == "Inventory") body["TrackQtyOnHand"] = true;
        }
    }
    QboFieldMap::ToJson(element, entity.Fields, body, refs_, entity.Desktop);
    if (entity.Desktop == "Account" && body.contains("AccountType")) {
        const std::string desktop = body["AccountType"].get<std::string>();
        const char* online = OnlineAccountType::FromDesktop(desktop);
        body["AccountType"] = online ? online : desktop;
    }
    // A transaction's first field, when a reference (its customer, vendor
    // or bank account), is what an Add cannot go without.
    if (entity.IsTxn && !mod) {
        const QboField& first = entity.Fields.front();
        if (first.Kind == FieldKind::Ref && !body.contains(first.Json))
            throw QboStatusError(QboStatus::Required(first.Qbxml));
    }
    if (!entity.Lines.empty()) {
        nlohmann::json lines = Lines(element, entity, mod);
        const bool linked = !entity.Lines.front().LinkedType.empty();
        if (!lines.empty() || (!mod && !linked)) body["Line"] = std::move(lines);
        // A payment's total is, unless given, what it applies.
        if (linked && !mod && !body.contains("TotalAmt")) {
            double total = 0;
            for (const nlohmann::json& line : body.value("Line", nlohmann::json::array())) total += line.value("Amount", 0.0);
            body["TotalAmt"] = Round2(total);
        }
    }
    if (entity.Qbo == "JournalEntry") CheckBalanced(body);
    if (entity.Qbo == "BillPayment" && !mod) body["PayType"] = "Check";
    if (!mod)
        for (const auto& [path, value] : entity.Fixed) QboFieldMap::Set(body, path, value);
    // Intuit's Purchase names the kind of its payee beside it.
    if (entity.Qbo == "Purchase" && body.contains("EntityRef")) body["EntityRef"]["type"] = "Vendor";
    return body;
}

QboStatus QboWrites::Add(const QbxmlNode& rq, const QboEntity& entity, QbxmlReply& out) {
    const QbxmlNode* element = rq.Child(entity.Desktop + "Add");
    if (element == nullptr) return QboStatus::Required(entity.Desktop + "Add");
    const nlohmann::json body = Body(*element, entity, false);
    const QboAnswer answer = api_.Write(entity.Resource, body, requestIds_());
    if (answer.IsFault) return QboStatus::FromFault(answer, entity.Desktop, element->Value("Name"), "");
    if (!answer.Body.contains(entity.Qbo)) return QboStatus::Make(3180, "Error", "QuickBooks Online answered without the " + entity.Qbo);
    QboRet::Write(entity, answer.Body[entity.Qbo], true, out);
    return QboStatus::Ok();
}

std::vector<QboStatus> QboWrites::AddAll(const std::vector<Adding>& adds, std::vector<QbxmlReply>& outs) {
    std::vector<QboStatus> statuses(adds.size());
    outs.assign(adds.size(), QbxmlReply());
    nlohmann::json items = nlohmann::json::array();
    std::vector<size_t> batched;
    for (size_t i = 0; i < adds.size(); ++i) {
        const auto [rq, entity] = adds[i];
        const QbxmlNode* element = rq->Child(entity->Desktop + "Add");
        if (element == nullptr) {
            statuses[i] = QboStatus::Required(entity->Desktop + "Add");
            continue;
        }
        try {
            items.push_back({{"bId", std::to_string(i)}, {"operation", "create"}, {entity->Qbo, Body(*element, *entity, false)}});
            batched.push_back(i);
        } catch (const QboStatusError& error) {
            statuses[i] = error.Status;
        }
    }
    if (batched.empty()) return statuses;
    const QboAnswer answer = api_.Batch({{"BatchItemRequest", items}}, requestIds_());
    for (size_t i : batched) {
        const QboEntity& entity = *adds[i].second;
        const std::string name = adds[i].first->Value(entity.Desktop + "Add/Name");
        statuses[i] = answer.IsFault ? QboStatus::FromFault(answer, entity.Desktop, name, "")
                                     : QboStatus::Make(3180, "Error", "QuickBooks Online's batch answer left it out");
    }
    if (answer.IsFault || !answer.Body.contains("BatchItemResponse")) return statuses;
    for (const nlohmann::json& item : answer.Body["BatchItemResponse"]) {
        const std::string bId = item.value("bId", "");
        const auto found = std::find_if(batched.begin(), batched.end(), [&](size_t i) { return std::to_string(i) == bId; });
        if (found == batched.end()) continue;
        const QboEntity& entity = *adds[*found].second;
        if (item.contains("Fault")) {
            statuses[*found] = QboStatus::FromFault(QboApi::FaultOf(item), entity.Desktop,
                                                    adds[*found].first->Value(entity.Desktop + "Add/Name"), "");
        } else if (item.contains(entity.Qbo)) {
            QboRet::Write(entity, item[entity.Qbo], true, outs[*found]);
            statuses[*found] = QboStatus::Ok();
        }
    }
    return statuses;
}

QboStatus QboWrites::Mod(const QbxmlNode& rq, const QboEntity& entity, QbxmlReply& out) {
    const QbxmlNode* element = rq.Child(entity.Desktop + "Mod");
    if (element == nullptr) return QboStatus::Required(entity.Desktop + "Mod");
    const std::string id = element->Value(entity.IsTxn ? "TxnID" : "ListID");
    const std::string editSequence = element->Value("EditSequence");
    if (id.empty()) return QboStatus::Required(entity.IsTxn ? "TxnID" : "ListID");
    if (editSequence.empty()) return QboStatus::Required("EditSequence");
    nlohmann::json body = Body(*element, entity, true);
    if (entity.Update == QboUpdate::Full) {
        // A full update sets what it leaves out to nothing: the entity as it
        // is, with the fields given laid over it.
        QboStatus status;
        std::optional<nlohmann::json> current = Current(entity, id, status);
        if (!current) return status;
        for (auto& [key, value] : body.items()) (*current)[key] = std::move(value);
        body = std::move(*current);
        body["sparse"] = false;
    } else {
        body["sparse"] = true;
    }
    body["Id"] = id;
    // The caller's EditSequence, not the one just read: QuickBooks Online
    // refuses a stale one as Desktop would.
    body["SyncToken"] = editSequence;
    const QboAnswer answer = api_.Write(entity.Resource, body, requestIds_(), "update");
    if (answer.IsFault) {
        if (answer.FaultCode == "610") return QboStatus::NotFound(id);
        return QboStatus::FromFault(answer, entity.Desktop, element->Value("Name"), editSequence);
    }
    if (!answer.Body.contains(entity.Qbo)) return QboStatus::Make(3180, "Error", "QuickBooks Online answered without the " + entity.Qbo);
    refs_.Clear();
    QboRet::Write(entity, answer.Body[entity.Qbo], true, out);
    return QboStatus::Ok();
}

std::optional<nlohmann::json> QboWrites::Current(const QboEntity& entity, const std::string& id, QboStatus& status) {
    const QboAnswer answer = api_.Read(entity.Resource, id);
    if (answer.IsFault || !answer.Body.contains(entity.Qbo)) {
        status = answer.FaultCode == "610" || !answer.IsFault ? QboStatus::NotFound(id)
                                                              : QboStatus::FromFault(answer, entity.Desktop, "", "");
        return std::nullopt;
    }
    return answer.Body[entity.Qbo];
}

QboStatus QboWrites::ListDel(const QbxmlNode& rq, QbxmlReply& out) {
    const std::string type = rq.Value("ListDelType");
    const std::string id = rq.Value("ListID");
    const QboEntity* entity = QboEntity::ForDelType(type);
    if (entity == nullptr || entity->IsTxn)
        return QboStatus::NotSupported("QuickBooks Online keeps no list of type \"" + type + "\"; nothing was deleted");
    if (id.empty()) return QboStatus::Required("ListID");
    QboStatus status;
    const std::optional<nlohmann::json> current = Current(*entity, id, status);
    if (!current) return status;
    const nlohmann::json body = {{"Id", id}, {"SyncToken", current->value("SyncToken", "")}, {"sparse", true},
                                 {"Active", false}};
    const QboAnswer answer = api_.Write(entity->Resource, body, requestIds_(), "update");
    if (answer.IsFault) return QboStatus::FromFault(answer, type, "", current->value("SyncToken", ""));
    refs_.Clear();
    // The name it had: QuickBooks Online renames an inactive element.
    const std::string fullName =
        current->value("FullyQualifiedName", current->value(QboReferences::NameField(entity->Qbo), ""));
    out.Element("ListDelType", type);
    out.Element("ListID", id);
    out.Element("TimeDeleted", NowText());
    out.Element("FullName", fullName);
    return QboStatus::Make(0, "Info",
                           "Status OK. QuickBooks Online keeps list elements: " + type + " \"" + fullName +
                               "\" was made inactive instead of deleted.");
}

QboStatus QboWrites::TxnDel(const QbxmlNode& rq, QbxmlReply& out) {
    const std::string type = rq.Value("TxnDelType");
    const std::string id = rq.Value("TxnID");
    const QboEntity* entity = QboEntity::ForDelType(type);
    if (entity == nullptr || !entity->IsTxn)
        return QboStatus::NotSupported("QuickBooks Online cannot delete a transaction of type \"" + type +
                                       "\" through the gateway; nothing was deleted");
    if (id.empty()) return QboStatus::Required("TxnID");
    QboStatus status;
    const std::optional<nlohmann::json> current = Current(*entity, id, status);
    if (!current) return status;
    const nlohmann::json body = {{"Id", id}, {"SyncToken", current->value("SyncToken", "")}};
    const QboAnswer answer = api_.Write(entity->Resource, body, requestIds_(), "delete");
    if (answer.IsFault) {
        if (answer.FaultCode == "610") return QboStatus::NotFound(id);
        return QboStatus::FromFault(answer, type, "", current->value("SyncToken", ""));
    }
    out.Element("TxnDelType", type);
    out.Element("TxnID", id);
    out.Element("TimeDeleted", NowText());
    return QboStatus::Ok();
}

}  // namespace tarn
