#include "qbosim/QboStore.h"

#include <algorithm>

#include "util/StringUtil.h"

namespace tarn {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS qbo_objects(entity TEXT NOT NULL, id TEXT NOT NULL, seq INTEGER NOT NULL,"
    " name_scope TEXT, name_key TEXT, doc TEXT NOT NULL, PRIMARY KEY(entity, id));"
    "CREATE UNIQUE INDEX IF NOT EXISTS qbo_objects_name ON qbo_objects(name_scope, name_key)"
    " WHERE name_key IS NOT NULL;"
    "CREATE INDEX IF NOT EXISTS qbo_objects_seq ON qbo_objects(entity, seq);"
    "CREATE TABLE IF NOT EXISTS qbo_counters(entity TEXT PRIMARY KEY, next INTEGER NOT NULL);"
    "CREATE TABLE IF NOT EXISTS qbo_replies(request_id TEXT PRIMARY KEY, made INTEGER NOT NULL,"
    " status INTEGER NOT NULL, body TEXT NOT NULL);";

}  // namespace

QboStore::QboStore(CompanyFile& file) : file_(file) { file_.Execute(kSchema); }

std::optional<Json> QboStore::Find(const std::string& entity, const std::string& id) {
    SqliteStatement& select = file_.Statement("SELECT doc FROM qbo_objects WHERE entity=?1 AND id=?2");
    select.Bind(1, entity).Bind(2, id);
    if (!select.Step()) return std::nullopt;
    Json doc = Json::parse(select.Text(0));
    select.Reset();
    return doc;
}

std::vector<Json> QboStore::All(const std::string& entity) {
    SqliteStatement& select = file_.Statement("SELECT doc FROM qbo_objects WHERE entity=?1 ORDER BY seq");
    select.Bind(1, entity);
    std::vector<Json> docs;
    while (select.Step()) docs.push_back(Json::parse(select.Text(0)));
    return docs;
}

bool QboStore::HasAny(const std::string& entity) {
    return file_.Statement("SELECT 1 FROM qbo_objects WHERE entity=?1 LIMIT 1").Bind(1, entity).HasRow();
}

std::string QboStore::NextId(const std::string& entity) {
    file_.Statement("INSERT OR IGNORE INTO qbo_counters(entity, next) VALUES(?1, 1)").Bind(1, entity).Run();
    const int64_t next =
        file_.Statement("SELECT next FROM qbo_counters WHERE entity=?1").Bind(1, entity).FirstInt();
    file_.Statement("UPDATE qbo_counters SET next=next+1 WHERE entity=?1").Bind(1, entity).Run();
    return std::to_string(next);
}

std::optional<std::pair<std::string, std::string>> QboStore::FindName(const std::string& scope,
                                                                      const std::string& name) {
    SqliteStatement& select =
        file_.Statement("SELECT entity, id FROM qbo_objects WHERE name_scope=?1 AND name_key=?2");
    select.Bind(1, scope).Bind(2, ToLower(name));
    if (!select.Step()) return std::nullopt;
    std::pair<std::string, std::string> found{select.Text(0), select.Text(1)};
    select.Reset();
    return found;
}

std::vector<Json> QboStore::FindIds(const std::string& entity, const std::vector<std::string>& ids) {
    std::vector<std::pair<int64_t, std::string>> found;  // seq, doc
    SqliteStatement& select = file_.Statement("SELECT seq, doc FROM qbo_objects WHERE entity=?1 AND id=?2");
    for (const std::string& id : ids) {
        select.Bind(1, entity).Bind(2, id);
        if (select.Step()) found.emplace_back(select.Int(0), select.Text(1));
        select.Reset();
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    std::vector<Json> docs;
    for (const auto& [seq, doc] : found) docs.push_back(Json::parse(doc));
    return docs;
}

std::vector<Json> QboStore::FindNamePrefix(const std::string& entity, const std::string& scope,
                                           const std::string& prefix) {
    const std::string low = ToLower(prefix);
    SqliteStatement& select = file_.Statement(
        "SELECT doc FROM qbo_objects WHERE name_scope=?1 AND name_key>=?2 AND name_key<?3 AND entity=?4 ORDER BY seq");
    select.Bind(1, scope).Bind(2, low).Bind(3, low + "\xff").Bind(4, entity);
    std::vector<Json> docs;
    while (select.Step()) docs.push_back(Json::parse(select.Text(0)));
    return docs;
}

void QboStore::Put(const std::string& entity, const std::string& scope, const std::string& name, const Json& doc) {
    const std::string id = QboJson::Text(doc, "Id");
    SqliteStatement& existing = file_.Statement("SELECT seq FROM qbo_objects WHERE entity=?1 AND id=?2");
    existing.Bind(1, entity).Bind(2, id);
    int64_t seq = 0;
    if (existing.Step()) {
        seq = existing.Int(0);
        existing.Reset();
    } else {
        seq = file_.Statement("SELECT COALESCE(MAX(seq), 0) + 1 FROM qbo_objects WHERE entity=?1").Bind(1, entity).FirstInt();
    }
    SqliteStatement& put = file_.Statement(
        "INSERT OR REPLACE INTO qbo_objects(entity, id, seq, name_scope, name_key, doc)"
        " VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    put.Bind(1, entity).Bind(2, id).Bind(3, seq);
    if (name.empty()) {
        put.BindNull(4).BindNull(5);
    } else {
        put.Bind(4, scope).Bind(5, ToLower(name));
    }
    put.Bind(6, doc.dump()).Run();
}

void QboStore::Replace(const std::string& entity, const Json& doc) {
    file_.Statement("UPDATE qbo_objects SET doc=?3 WHERE entity=?1 AND id=?2")
        .Bind(1, entity)
        .Bind(2, QboJson::Text(doc, "Id"))
        .Bind(3, doc.dump())
        .Run();
}

void QboStore::Remove(const std::string& entity, const std::string& id) {
    file_.Statement("DELETE FROM qbo_objects WHERE entity=?1 AND id=?2").Bind(1, entity).Bind(2, id).Run();
}

std::optional<QboStore::Reply> QboStore::KeptReply(const std::string& requestId) {
    SqliteStatement& select = file_.Statement("SELECT status, body FROM qbo_replies WHERE request_id=?1");
    select.Bind(1, requestId);
    if (!select.Step()) return std::nullopt;
    Reply reply{static_cast<int>(select.Int(0)), select.Text(1)};
    select.Reset();
    return reply;
}

void QboStore::KeepReply(const std::string& requestId, const Reply& reply, int64_t now) {
    file_.Statement("INSERT OR REPLACE INTO qbo_replies(request_id, made, status, body) VALUES(?1, ?2, ?3, ?4)")
        .Bind(1, requestId)
        .Bind(2, now)
        .Bind(3, reply.Status)
        .Bind(4, reply.Body)
        .Run();
    file_.Statement(
             "DELETE FROM qbo_replies WHERE rowid IN (SELECT rowid FROM qbo_replies ORDER BY made, rowid"
             " LIMIT MAX(0, (SELECT COUNT(*) FROM qbo_replies) - ?1))")
        .Bind(1, KeptReplies)
        .Run();
}

}  // namespace tarn
