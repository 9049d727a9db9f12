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
    where_ =
        "WHERE name_key > ?1 AND (?2 < 0 OR is_active = ?2) AND (?3 = 0"
        " OR (?3 = 1 AND substr(name_key, 1, length(?4)) = ?4)"
        " OR (?3 = 2 AND instr(name_key, ?4) > 0)"
        " OR (?3 = 3 AND length(name_key) >= length(?4) AND substr(name_key, length(name_key) - length(?4) + 1) = ?4))";
}

void ListStore::CreateTable(CompanyFile& file, const ListKind& kind) {
    std::string columns;
    for (const auto& field : kind.Details) columns += ", " + ListKind::Column(field) + " TEXT NOT NULL DEFAULT ''";
    const std::string create = "CREATE TABLE " + kind.Table +
                               "(id INTEGER PRIMARY KEY, list_id TEXT NOT NULL UNIQUE, name TEXT NOT NULL,"
                               " name_key TEXT NOT NULL UNIQUE, is_active INTEGER NOT NULL,"
                               " time_created INTEGER NOT NULL, time_modified INTEGER NOT NULL,"
                               " edit_sequence INTEGER NOT NULL, balance INTEGER NOT NULL DEFAULT 0" +
                               columns + ");";
    file.Execute(create.c_str());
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

void ListStore::BindFilter(SqliteStatement& statement, const ListFilter& filter, const std::string& afterKey) const {
    const bool matching = filter.NameMatch != ListFilter::Match::None && !filter.NamePattern.empty();
    statement.Bind(1, afterKey).Bind(2, int64_t{filter.Active});
    statement.Bind(3, matching ? static_cast<int64_t>(filter.NameMatch) : int64_t{0});
    statement.Bind(4, QbText::NameKey(filter.NamePattern));
}

std::vector<ListRecord> ListStore::Page(const ListFilter& filter, const std::string& afterKey, int64_t limit) {
    SqliteStatement& select = file_.Statement(select_ + where_ + " ORDER BY name_key LIMIT ?5");
    BindFilter(select, filter, afterKey);
    select.Bind(5, limit);
    std::vector<ListRecord> records;
    while (select.Step()) records.push_back(Read(select));
    return records;
}

int64_t ListStore::CountAfter(const ListFilter& filter, const std::string& afterKey) {
    SqliteStatement& count = file_.Statement("SELECT count(*) FROM " + kind_.Table + " " + where_);
    BindFilter(count, filter, afterKey);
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
