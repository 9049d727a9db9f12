#include "qbsim/EntityMessages.h"

#include <algorithm>
#include <tuple>

#include "qbsim/ListMessages.h"
#include "qbsim/QbText.h"

namespace tarn {

EntityMessages::EntityMessages(std::vector<ListStore*> stores)
    : stores_(std::move(stores)),
      pager_([this](const ListFilter& filter, Cursor& cursor, int64_t limit,
                    QbxmlWriter& body) { return Fetch(filter, cursor, limit, body); },
             [this](const ListFilter& filter) {
                 int64_t total = 0;
                 for (ListStore* store : stores_) total += store->Count(filter);
                 return total;
             }) {}

int64_t EntityMessages::Fetch(const ListFilter& filter, Cursor& cursor, int64_t limit, QbxmlWriter& body) {
    cursor.resize(stores_.size());
    // The next `limit` of each list, merged by name: the first `limit` of
    // them are the page.
    std::vector<std::tuple<std::string, size_t, ListRecord>> merged;
    for (size_t i = 0; i < stores_.size(); ++i)
        for (ListRecord& record : stores_[i]->Page(filter, cursor[i], limit))
            merged.emplace_back(QbText::NameKey(record.FullName), i, std::move(record));
    std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) {
        return std::tie(std::get<0>(a), std::get<1>(a)) < std::tie(std::get<0>(b), std::get<1>(b));
    });
    if (limit != ListStore::NoLimit && merged.size() > static_cast<size_t>(limit)) merged.resize(limit);
    for (const auto& [key, store, record] : merged) {
        stores_[store]->WriteRet(body, record);
        cursor[store] = key;
    }
    return static_cast<int64_t>(merged.size());
}

QbxmlStatus EntityMessages::QueryByIdentity(const ListFilter& filter, QbxmlWriter& body) {
    std::string firstMissing;
    bool missing = false;
    auto take = [&](const std::string& asked, bool byId) {
        for (ListStore* store : stores_) {
            auto record = byId ? store->FindByListId(asked) : store->FindByName(asked);
            if (record) {
                store->WriteRet(body, *record);
                return;
            }
        }
        if (!missing) firstMissing = asked;
        missing = true;
    };
    for (const std::string& id : filter.ListIDs) take(id, true);
    for (const std::string& name : filter.FullNames) take(name, false);
    return missing ? QbxmlStatus::NotAllFound(firstMissing) : QbxmlStatus::Ok();
}

QbxmlStatus EntityMessages::Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    const ListFilter filter = ListMessages::ParseFilter(rq);
    if (filter.ByIdentity()) return QueryByIdentity(filter, body);
    return pager_.Answer(rq, [&] { return filter; }, body, extra);
}

}  // namespace tarn
