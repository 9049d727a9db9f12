#include "qbo/QboQueries.h"

#include <sys/random.h>

#include <algorithm>
#include <cstdio>

#include "qbo/QboLink.h"
#include "qbo/QboRet.h"
#include "qbo/QboStatusError.h"

namespace tarn {

namespace {

constexpr long kPage = 1000;  // QuickBooks Online's most rows per query
constexpr size_t kMostIterators = 100;

std::string NewIteratorId() {
    unsigned char bytes[16] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes))
        throw ProcessorError(QboLink::NotReachable, QboLink::ErrorSource, "no random numbers for an iterator");
    char text[40];
    std::snprintf(text, sizeof text, "{%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x}", bytes[0],
                  bytes[1], bytes[2], bytes[3], bytes[4], bytes[5], bytes[6], bytes[7], bytes[8], bytes[9], bytes[10],
                  bytes[11], bytes[12], bytes[13], bytes[14], bytes[15]);
    return text;
}

std::string LastSegment(const std::string& fullName) {
    const size_t colon = fullName.rfind(':');
    return colon == std::string::npos ? fullName : fullName.substr(colon + 1);
}

// A fault of a query is not a request's failure to the client: it is said
// in its status, as QuickBooks says a query it could not run.
[[noreturn]] void Refused(const QboAnswer& answer, const std::string& entity) {
    throw QboStatusError(QboStatus::FromFault(answer, entity, "", ""));
}

}  // namespace

bool QboQueries::Build(const QbxmlNode& rq, const QboEntity& entity, QboStatement& query, QboStatus& status) {
    query = QboStatement(entity.Qbo);
    if (!entity.ItemType.empty()) query.Where("Type", "=", entity.ItemType);
    const std::string nameField = QboReferences::NameField(entity.Qbo);
    std::vector<std::string> ids;
    for (const char* idName : {"ListID", "TxnID"})
        for (const QbxmlNode* id : rq.All(idName)) ids.push_back(id->Text);
    if (!ids.empty()) {
        query.WhereIn("Id", ids);
        if (!entity.IsTxn) query.WhereActive(true, true);
        return true;
    }
    std::vector<std::string> names;
    for (const QbxmlNode* name : rq.All(entity.IsTxn ? "RefNumber" : "FullName")) names.push_back(name->Text);
    if (!names.empty()) {
        if (entity.IsTxn) {
            query.WhereIn(entity.RefNumberField, names);
        } else {
            std::vector<std::string> last;
            for (const std::string& name : names) last.push_back(LastSegment(name));
            query.WhereIn(nameField, last).WhereActive(true, true);
        }
        return true;
    }
    if (!entity.IsTxn) {
        const std::string active = rq.Value("ActiveStatus");
        if (active == "All") {
            query.WhereActive(true, true);
        } else {
            query.WhereActive(active != "InactiveOnly", active == "InactiveOnly");
        }
        if (rq.Has("FromModifiedDate")) query.Where("MetaData.LastUpdatedTime", ">=", rq.Value("FromModifiedDate"));
        if (rq.Has("ToModifiedDate")) query.Where("MetaData.LastUpdatedTime", "<=", rq.Value("ToModifiedDate"));
        if (const QbxmlNode* filter = rq.Child("NameFilter")) {
            const std::string match = filter->Value("MatchCriterion");
            const std::string name = filter->Value("Name");
            const std::string pattern = match == "Contains" ? "%" + name + "%"
                                        : match == "EndsWith" ? "%" + name
                                                              : name + "%";
            query.Where(nameField, "LIKE", pattern);
        }
        if (const QbxmlNode* range = rq.Child("NameRangeFilter")) {
            if (range->Has("FromName")) query.Where(nameField, ">=", range->Value("FromName"));
            if (range->Has("ToName")) query.Where(nameField, "<=", range->Value("ToName"));
        }
        return true;
    }
    for (const auto& [path, value] : entity.Fixed) query.Where(path, "=", value);
    if (const QbxmlNode* range = rq.Child("ModifiedDateRangeFilter")) {
        if (range->Has("FromModifiedDate")) query.Where("MetaData.LastUpdatedTime", ">=", range->Value("FromModifiedDate"));
        if (range->Has("ToModifiedDate")) query.Where("MetaData.LastUpdatedTime", "<=", range->Value("ToModifiedDate"));
    }
    if (const QbxmlNode* range = rq.Child("TxnDateRangeFilter")) {
        if (range->Has("FromTxnDate")) query.Where("TxnDate", ">=", range->Value("FromTxnDate"));
        if (range->Has("ToTxnDate")) query.Where("TxnDate", "<=", range->Value("ToTxnDate"));
    }
    if (const QbxmlNode* filter = rq.Child("EntityFilter")) {
        std::string id = filter->Value("ListID");
        if (id.empty() && filter->Has("FullName")) {
            id = refs_.Lookup(entity.EntityRefField == "VendorRef" ? "Vendor" : "Customer", filter->Value("FullName"));
            if (id.empty()) {
                status = QboStatus::NoMatch();
                return false;
            }
        }
        if (!id.empty() && !entity.EntityRefField.empty()) query.Where(entity.EntityRefField, "=", id);
    }
    if (const QbxmlNode* filter = rq.Child("RefNumberFilter")) {
        const std::string match = filter->Value("MatchCriterion");
        const std::string number = filter->Value("RefNumber");
        query.Where(entity.RefNumberField, "LIKE",
                    match == "Contains" ? "%" + number + "%" : match == "EndsWith" ? "%" + number : number + "%");
    }
    const std::string paid = rq.Value("PaidStatus");
    if (paid == "PaidOnly") query.Where("Balance", "=", "0");
    if (paid == "NotPaidOnly") query.Where("Balance", ">", "0");
    return true;
}

long QboQueries::Fetch(const QboEntity& entity, QboStatement query, long start, long max, bool lines, QbxmlReply& out,
                       std::vector<nlohmann::json>* rows) {
    long written = 0;
    while (max == 0 || written < max) {
        const long page = max == 0 ? kPage : std::min(kPage, max - written);
        query.Page(start + written, page);
        const QboAnswer answer = api_.Query(query.Text());
        if (answer.IsFault) Refused(answer, entity.Desktop);
        const nlohmann::json& found = QboApi::Rows(answer.Body, entity.Qbo);
        for (const nlohmann::json& row : found) {
            if (rows) {
                rows->push_back(row);
            } else {
                QboRet::Write(entity, row, lines, out);
            }
        }
        written += static_cast<long>(found.size());
        if (static_cast<long>(found.size()) < page) break;
    }
    return written;
}

QboStatus QboQueries::Continue(const QbxmlNode& rq, QbxmlReply& out, Attributes& extra) {
    const std::string id = rq.Attribute("iteratorID");
    auto found = iterators_.find(id);
    if (found == iterators_.end()) return QboStatus::InvalidIterator(id);
    Iterator& iterator = found->second;
    iterator.Used = ++uses_;
    const long max = std::min(iterator.Max, iterator.Remaining);
    const long written = max > 0 ? Fetch(*iterator.Entity, iterator.Query, iterator.Next, max, iterator.Lines, out) : 0;
    iterator.Next += written;
    iterator.Remaining = written < max ? 0 : iterator.Remaining - written;
    extra.emplace_back("iteratorRemainingCount", std::to_string(iterator.Remaining));
    extra.emplace_back("iteratorID", id);
    if (iterator.Remaining == 0) iterators_.erase(found);
    return written == 0 ? QboStatus::NoMatch() : QboStatus::Ok();
}

QboStatus QboQueries::Answer(const QbxmlNode& rq, const std::vector<const QboEntity*>& entities, QbxmlReply& out,
                             Attributes& extra) {
    const std::string mode = rq.Attribute("iterator");
    if (mode == "Continue") return Continue(rq, out, extra);
    if (mode == "Stop") {
        iterators_.erase(rq.Attribute("iteratorID"));
        return QboStatus::Ok();
    }
    const bool lines = rq.Value("IncludeLineItems") == "true";
    const long max = rq.Has("MaxReturned") ? std::max(0L, std::atol(rq.Value("MaxReturned").c_str())) : 0;
    if (mode == "Start") {
        const QboEntity& entity = *entities.front();
        Iterator iterator;
        iterator.Entity = &entity;
        QboStatus status;
        if (!Build(rq, entity, iterator.Query, status)) return status;
        const QboAnswer count = api_.Query(iterator.Query.CountText());
        if (count.IsFault) Refused(count, entity.Desktop);
        const long total = count.Body.contains("QueryResponse") ? count.Body["QueryResponse"].value("totalCount", 0L) : 0;
        iterator.Max = max > 0 ? max : 100;
        const long written = Fetch(entity, iterator.Query, 1, iterator.Max, lines, out);
        iterator.Next = 1 + written;
        iterator.Remaining = std::max(0L, total - written);
        iterator.Lines = lines;
        iterator.Used = ++uses_;
        const std::string id = NewIteratorId();
        extra.emplace_back("iteratorRemainingCount", std::to_string(iterator.Remaining));
        extra.emplace_back("iteratorID", id);
        if (iterator.Remaining > 0) {
            if (iterators_.size() >= kMostIterators) {
                auto oldest = std::min_element(iterators_.begin(), iterators_.end(),
                                               [](const auto& a, const auto& b) { return a.second.Used < b.second.Used; });
                iterators_.erase(oldest);
            }
            iterators_.emplace(id, std::move(iterator));
        }
        return written == 0 ? QboStatus::NoMatch() : QboStatus::Ok();
    }
    long written = 0;
    for (const QboEntity* entity : entities) {
        QboStatement query("");
        QboStatus status;
        if (!Build(rq, *entity, query, status)) return status;
        const bool byName = !entity->IsTxn && rq.Has("FullName");
        const bool byId = rq.Has("ListID") || rq.Has("TxnID") || (entity->IsTxn && rq.Has("RefNumber"));
        if (!byName && !byId) {
            written += Fetch(*entity, query, 1, max == 0 ? 0 : max - written, lines, out);
            if (max != 0 && written >= max) break;
            continue;
        }
        // Asked by identity: every element named must be found, in the
        // order asked; the first one missing is named in the status.
        std::vector<nlohmann::json> rows;
        Fetch(*entity, query, 1, 0, lines, out, &rows);
        const char* key = byName ? "FullName" : rq.Has("ListID") ? "ListID" : rq.Has("TxnID") ? "TxnID" : "RefNumber";
        std::string missing;
        for (const QbxmlNode* asked : rq.All(key)) {
            const auto match = std::find_if(rows.begin(), rows.end(), [&](const nlohmann::json& row) {
                if (byName)
                    return row.value("FullyQualifiedName", row.value(QboReferences::NameField(entity->Qbo), "")) ==
                           asked->Text;
                if (std::string(key) == "RefNumber")
                    return row.value(entity->RefNumberField, "") ==
                           asked->Text;
                return row.value("Id", "") == asked->Text;
            });
            if (match == rows.end()) {
                if (missing.empty()) missing = asked->Text;
                continue;
            }
            QboRet::Write(*entity, *match, lines, out);
            ++written;
        }
        if (!missing.empty() && entities.size() == 1) return QboStatus::NotAllFound(missing);
    }
    return written == 0 ? QboStatus::NoMatch() : QboStatus::Ok();
}

}  // namespace tarn
