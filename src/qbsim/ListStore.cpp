#include "qbsim/ListStore.h"

#include <algorithm>

#include "qbsim/QbText.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

// Columns every list has, in the order Read() takes them.
constexpr const char* kCoreColumns =
    "id, list_id, name, is_active, time_created, time_modified, edit_sequence, balance";
constexpr int kCoreCount = 8;

std::string DetailColumns(const ListKind& kind, const char* prefix) {
    std::string columns;
    for (const auto& field : kind.Details) columns += prefix + ListKind::Column(field);
    return columns;
}

std::string Placeholders(int from, size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text += ", ?" + std::to_string(from + static_cast<int>(i));
    return text;
}

}  // namespace

ListStore::ListStore(CompanyFile& file, const ListKind& kind) : file_(file), kind_(kind) {
    select_ = std::string("SELECT ") + kCoreColumns + DetailColumns(kind, ", ") + " FROM " + kind.Table + " ";
    insert_ = "INSERT INTO " + kind.Table +
              "(list_id, name, name_key, is_active, time_created, time_modified, edit_sequence" +
              DetailColumns(kind, ", ") + ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7" + Placeholders(8, kind.Details.size()) +
              ")";
    update_ = "UPDATE " + kind.Table + " SET name=?2, name_key=?3, is_active=?4, time_modified=?5, edit_sequence=?6";
    int index = 7;
    for (const auto& field : kind.Details) update_ += ", " + ListKind::Column(field) + "=?" + std::to_string(index++);
    update_ += " WHERE id=?1";
}

TableSchema ListStore::Schema(const ListKind& kind) {
    TableSchema table{kind.Table,
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"list_id", "TEXT NOT NULL UNIQUE", ""},
                       {"name", "TEXT NOT NULL", ""},
                       {"name_key", "TEXT NOT NULL UNIQUE", ""},
                       {"is_active", "INTEGER NOT NULL", ""},
                       {"time_created", "INTEGER NOT NULL", ""},
                       {"time_modified", "INTEGER NOT NULL", ""},
                       {"edit_sequence", "INTEGER NOT NULL", ""},
                       {"balance", "INTEGER NOT NULL DEFAULT 0", ""}},
                      {},
                      ""};
    for (const auto& field : kind.Details) table.Columns.push_back({ListKind::Column(field), "TEXT NOT NULL DEFAULT ''", ""});
    const std::string& t = kind.Table;
    const std::string countUp = "INSERT INTO row_counts(tbl, active, n) VALUES('" + t +
                                "', NEW.is_active, 1) ON CONFLICT(tbl, active) DO UPDATE SET n = n + 1;";
    const std::string countDown = "UPDATE row_counts SET n = n - 1 WHERE tbl = '" + t + "' AND active = OLD.is_active;";
    const std::string ftsInsert = "INSERT INTO " + t + "_names(rowid, name_key) VALUES(NEW.id, NEW.name_key);";
    const std::string ftsDelete =
        "INSERT INTO " + t + "_names(" + t + "_names, rowid, name_key) VALUES('delete', OLD.id, OLD.name_key);";
    table.Extras = {
        "CREATE INDEX IF NOT EXISTS " + t + "_name_active ON " + t + "(name_key, is_active);",
        // Every three characters of every name key: what a search for a part
        // of a name looks up instead of reading every name.
        "CREATE VIRTUAL TABLE IF NOT EXISTS " + t + "_names USING fts5(name_key, content='" + t +
            "', content_rowid='id', tokenize='trigram case_sensitive 1');",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_names_insert AFTER INSERT ON " + t + " BEGIN " + ftsInsert + " END;",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_names_delete AFTER DELETE ON " + t + " BEGIN " + ftsDelete + " END;",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_names_update AFTER UPDATE OF name_key ON " + t + " BEGIN " + ftsDelete +
            " " + ftsInsert + " END;",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_count_insert AFTER INSERT ON " + t + " BEGIN " + countUp + " END;",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_count_delete AFTER DELETE ON " + t + " BEGIN " + countDown + " END;",
        "CREATE TRIGGER IF NOT EXISTS " + t + "_count_update AFTER UPDATE OF is_active ON " + t +
            " WHEN OLD.is_active <> NEW.is_active BEGIN " + countDown + " " + countUp + " END;",
    };
    return table;
}

TableSchema ListStore::RowCounts() {
    return {"row_counts",
            {{"tbl", "TEXT NOT NULL", ""}, {"active", "INTEGER NOT NULL", ""}, {"n", "INTEGER NOT NULL", ""}},
            {"CREATE UNIQUE INDEX IF NOT EXISTS row_counts_key ON row_counts(tbl, active);"},
            ""};
}

void ListStore::RebuildDerived(CompanyFile& file, const ListKind& kind) {
    const std::string& t = kind.Table;
    const std::string sql = "DELETE FROM row_counts WHERE tbl = '" + t +
                            "'; INSERT INTO row_counts(tbl, active, n) SELECT '" + t + "', is_active, count(*) FROM " +
                            t + " GROUP BY is_active; INSERT INTO " + t + "_names(" + t + "_names) VALUES('rebuild');";
    file.Execute(sql.c_str());
}

ListRecord ListStore::Read(const SqliteStatement& row) const {
    ListRecord record;
    record.Id = row.Int(0);
    record.ListID = row.Text(1);
    record.Name = row.Text(2);
    record.IsActive = row.Int(3) != 0;
    record.TimeCreated = row.Int(4);
    record.TimeModified = row.Int(5);
    record.EditSequence = row.Int(6);
    record.BalanceCents = row.Int(7);
    for (size_t i = 0; i < kind_.Details.size(); ++i) record.Details.push_back(row.Text(kCoreCount + static_cast<int>(i)));
    return record;
}

std::optional<ListRecord> ListStore::FindOne(const std::string& sql, const std::string& key) {
    SqliteStatement& select = file_.Statement(sql);
    select.Bind(1, key);
    if (!select.Step()) return std::nullopt;
    ListRecord record = Read(select);
    select.Reset();
    return record;
}

std::optional<ListRecord> ListStore::FindByListId(const std::string& listId) {
    return FindOne(select_ + "WHERE list_id=?1", listId);
}

std::optional<ListRecord> ListStore::FindByName(const std::string& fullName) {
    return FindOne(select_ + "WHERE name_key=?1", QbText::NameKey(fullName));
}

std::optional<ListRecord> ListStore::Resolve(const XmlElement& ref, std::string& named) {
    if (auto listId = ref.TextAt("ListID")) {
        named = *listId;
        return FindByListId(*listId);
    }
    named = ref.TextAt("FullName").value_or("");
    return FindByName(named);
}

void ListStore::RequireFreeName(const std::string& name, int64_t exceptId) {
    auto existing = FindByName(name);
    if (existing && existing->Id != exceptId) throw StatusError(QbxmlStatus::NameInUse(name));
}

void ListStore::TakeDetails(const XmlElement& element, ListRecord& record) const {
    record.Details.resize(kind_.Details.size());
    for (size_t i = 0; i < kind_.Details.size(); ++i) {
        auto value = element.TextAt(kind_.Details[i].Path);
        if (!value) continue;
        record.Details[i] = kind_.Details[i].IsAmount && !value->empty() ? QbText::Amount(QbText::ParseAmount(*value))
                                                                        : *value;
    }
}

ListRecord ListStore::Add(const XmlElement& add, int64_t now) {
    ListRecord record;
    record.Name = add.TextAt("Name").value_or("");
    RequireFreeName(record.Name, 0);
    record.IsActive = add.TextAt("IsActive").value_or("true") == "true";
    record.TimeCreated = record.TimeModified = record.EditSequence = now;
    record.ListID = QbText::ListId(file_.TakeCounter("NextListID"), now);
    TakeDetails(add, record);

    SqliteStatement& insert = file_.Statement(insert_);
    insert.Bind(1, record.ListID).Bind(2, record.Name).Bind(3, QbText::NameKey(record.Name));
    insert.Bind(4, int64_t{record.IsActive}).Bind(5, now).Bind(6, now).Bind(7, now);
    for (size_t i = 0; i < record.Details.size(); ++i) insert.Bind(8 + static_cast<int>(i), record.Details[i]);
    insert.Run();
    return *FindByListId(record.ListID);
}

ListRecord ListStore::Mod(const XmlElement& mod, int64_t now) {
    const std::string listId = mod.TextAt("ListID").value_or("");
    auto found = FindByListId(listId);
    if (!found) throw StatusError(QbxmlStatus::NotFound(listId));
    ListRecord record = *found;
    const std::string editSequence = mod.TextAt("EditSequence").value_or("");
    if (editSequence != std::to_string(record.EditSequence)) throw StatusError(QbxmlStatus::OutOfDate(editSequence));
    if (auto name = mod.TextAt("Name")) {
        RequireFreeName(*name, record.Id);
        record.Name = *name;
    }
    if (auto active = mod.TextAt("IsActive")) record.IsActive = *active == "true";
    TakeDetails(mod, record);
    record.TimeModified = now;
    record.EditSequence = std::max(now, record.EditSequence + 1);

    SqliteStatement& update = file_.Statement(update_);
    update.Bind(1, record.Id).Bind(2, record.Name).Bind(3, QbText::NameKey(record.Name));
    update.Bind(4, int64_t{record.IsActive}).Bind(5, record.TimeModified).Bind(6, record.EditSequence);
    for (size_t i = 0; i < record.Details.size(); ++i) update.Bind(7 + static_cast<int>(i), record.Details[i]);
    update.Run();
    return record;
}

namespace {

// The smallest text above every text that starts with `prefix`, "" when
// there is none (a prefix of bytes 0xFF only).
std::string PrefixEnd(std::string prefix) {
    while (!prefix.empty() && static_cast<unsigned char>(prefix.back()) == 0xFF) prefix.pop_back();
    if (!prefix.empty()) prefix.back() = static_cast<char>(static_cast<unsigned char>(prefix.back()) + 1);
    return prefix;
}

bool Matching(const ListFilter& filter) {
    return filter.NameMatch != ListFilter::Match::None && !filter.NamePattern.empty();
}

// Whether the trigram index can find the names that contain (or end with)
// the pattern: it has at least three characters.
bool ByTrigrams(const ListFilter& filter) {
    if (!Matching(filter) || filter.NameMatch == ListFilter::Match::StartsWith) return false;
    size_t characters = 0;
    for (unsigned char byte : filter.NamePattern)
        if ((byte & 0xC0) != 0x80) ++characters;
    return characters >= 3;
}

// The pattern as one phrase of a full-text query.
std::string Phrase(const std::string& pattern) {
    std::string phrase = "\"";
    for (char c : pattern) phrase += c == '"' ? std::string("\"\"") : std::string(1, c);
    return phrase + "\"";
}

constexpr int kLimitParameter = 50;  // above every filter parameter

}  // namespace

std::string ListStore::Where(const ListFilter& filter, const std::string& afterKey) const {
    std::string where = "WHERE ";
    int next = 1;
    auto parameter = [&next] { return "?" + std::to_string(next++); };
    const std::string pattern = QbText::NameKey(filter.NamePattern);
    if (Matching(filter) && filter.NameMatch == ListFilter::Match::StartsWith) {
        // One range of the index: from the later of the prefix and the cursor.
        where += (pattern > afterKey ? "name_key >= " : "name_key > ") + parameter();
        if (!PrefixEnd(pattern).empty()) where += " AND name_key < " + parameter();
    } else {
        where += "name_key > " + parameter();
        if (ByTrigrams(filter))
            where += " AND id IN (SELECT rowid FROM " + kind_.Table + "_names WHERE " + kind_.Table + "_names MATCH " +
                     parameter() + ")";
        if (Matching(filter) && filter.NameMatch == ListFilter::Match::Contains)
            where += " AND instr(name_key, " + parameter() + ") > 0";
        if (Matching(filter) && filter.NameMatch == ListFilter::Match::EndsWith) {
            const std::string p = parameter();
            where += " AND substr(name_key, -length(" + p + ")) = " + p;
        }
    }
    if (filter.Active >= 0) where += " AND is_active = " + parameter();
    return where + " ";
}

void ListStore::BindFilter(SqliteStatement& statement, const ListFilter& filter, const std::string& afterKey) const {
    int next = 1;
    const std::string pattern = QbText::NameKey(filter.NamePattern);
    if (Matching(filter) && filter.NameMatch == ListFilter::Match::StartsWith) {
        statement.Bind(next++, std::max(pattern, afterKey));
        const std::string end = PrefixEnd(pattern);
        if (!end.empty()) statement.Bind(next++, end);
    } else {
        statement.Bind(next++, afterKey);
        if (ByTrigrams(filter)) statement.Bind(next++, Phrase(pattern));
        if (Matching(filter)) statement.Bind(next++, pattern);
    }
    if (filter.Active >= 0) statement.Bind(next++, int64_t{filter.Active});
}

std::vector<ListRecord> ListStore::Page(const ListFilter& filter, const std::string& afterKey, int64_t limit) {
    std::string sql = select_ + Where(filter, afterKey) + "ORDER BY name_key";
    if (limit != NoLimit) sql += " LIMIT ?" + std::to_string(kLimitParameter);
    SqliteStatement& select = file_.Statement(sql);
    BindFilter(select, filter, afterKey);
    if (limit != NoLimit) select.Bind(kLimitParameter, limit);
    std::vector<ListRecord> records;
    while (select.Step()) records.push_back(Read(select));
    return records;
}

int64_t ListStore::Count(const ListFilter& filter) {
    if (!Matching(filter)) {
        SqliteStatement& counted = file_.Statement(
            "SELECT coalesce(sum(n), 0) FROM row_counts WHERE tbl = ?1 AND (?2 < 0 OR active = ?2)");
        counted.Bind(1, kind_.Table).Bind(2, int64_t{filter.Active});
        counted.Step();
        const int64_t total = counted.Int(0);
        counted.Reset();
        return total;
    }
    SqliteStatement& count = file_.Statement("SELECT count(*) FROM " + kind_.Table + " " + Where(filter, ""));
    BindFilter(count, filter, "");
    count.Step();
    const int64_t total = count.Int(0);
    count.Reset();
    return total;
}

void ListStore::AddToBalance(int64_t id, int64_t cents) {
    file_.Statement("UPDATE " + kind_.Table + " SET balance = balance + ?2 WHERE id=?1").Bind(1, id).Bind(2, cents).Run();
}

void ListStore::WriteRet(QbxmlWriter& out, const ListRecord& record) const {
    out.Open(kind_.RetName);
    out.Element("ListID", record.ListID);
    out.Element("TimeCreated", QbText::DateTime(record.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(record.TimeModified));
    out.Element("EditSequence", std::to_string(record.EditSequence));
    out.Element("Name", record.Name);
    out.Element("FullName", record.Name);
    out.Element("IsActive", QbText::Bool(record.IsActive));
    out.Element("Sublevel", "0");
    std::vector<std::pair<std::string, std::string>> fields;
    for (size_t i = 0; i <= kind_.Details.size(); ++i) {
        if (kind_.HasBalance && i == kind_.BalanceAt) {
            fields.emplace_back("Balance", QbText::Amount(record.BalanceCents));
            fields.emplace_back("TotalBalance", QbText::Amount(record.BalanceCents));
        }
        if (kind_.HasBalance && i == kind_.JobStatusAt) fields.emplace_back("JobStatus", "None");
        if (i < kind_.Details.size()) fields.emplace_back(kind_.Details[i].Path, record.Details[i]);
    }
    out.Fields(fields);
    out.Close(kind_.RetName);
}

}  // namespace tarn
