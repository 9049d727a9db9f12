#include "qbsim/ListStore.h"

#include <algorithm>
#include <deque>
#include <set>

#include "qbsim/QbText.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

using FieldType = ListKind::FieldType;

// Columns every list has, in the order Read() takes them.
constexpr const char* kCoreColumns =
    "id, list_id, item_type, name, full_name, parent_id, sublevel, is_active, time_created, time_modified,"
    " edit_sequence, balance, total_balance";
constexpr int kCoreCount = 13;

std::string ToColumn(std::string path) {
    for (char& c : path)
        if (c == '/') c = '_';
    return path;
}

// The value of a detail field as QuickBooks keeps it.
std::string Normalized(const ListKind::Field& field, const std::string& value) {
    if (value.empty()) return value;
    switch (field.Type) {
        case FieldType::Amount: return QbText::Amount(QbText::ParseAmount(value));
        case FieldType::Price: return QbText::Rate(value);
        case FieldType::Quantity:
        case FieldType::Percent: return QbText::Decimal(QbText::ParseDecimal(value));
        case FieldType::Bool: return QbText::Bool(QbText::IsTrue(value));
        default: return value;
    }
}

// The detail columns of the kinds of one table, each once.
std::vector<std::string> DetailColumns(const std::vector<const ListKind*>& kinds) {
    std::vector<std::string> columns;
    std::set<std::string> seen;
    for (const ListKind* kind : kinds)
        for (const auto& field : kind->Details)
            if (ListKind::Stored(field) && seen.insert(ListKind::Column(field)).second)
                columns.push_back(ListKind::Column(field));
    return columns;
}

}  // namespace

std::string ListRecord::Value(const std::string& path) const {
    const std::string column = ToColumn(path);
    const std::string* value = Find(column);
    if (value == nullptr) value = Find(column + "_ListID");
    return value == nullptr ? std::string() : *value;
}

const std::string* ListRecord::Find(const std::string& column) const {
    const auto found = Values.find(column);
    return found == Values.end() ? nullptr : &found->second;
}

ListStore::ListStore(CompanyFile& file, std::vector<const ListKind*> kinds, Directory directory)
    : file_(file), kinds_(std::move(kinds)), directory_(std::move(directory)), table_(kinds_.front()->Table) {
    columns_ = DetailColumns(kinds_);
    select_ = std::string("SELECT ") + kCoreColumns;
    for (const std::string& column : columns_) select_ += ", " + column;
    select_ += " FROM " + table_ + " ";
    for (const ListKind* kind : kinds_) {
        RetLayout& layout = retLayouts_[kind];
        layout.RetName = kind->Name + "Ret";
        for (const auto& field : kind->Details) layout.Columns.push_back(ListKind::Column(field));
    }
}

TableSchema ListStore::Schema(const std::vector<const ListKind*>& kinds) {
    const ListKind& first = *kinds.front();
    TableSchema table{first.Table,
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"list_id", "TEXT NOT NULL UNIQUE", ""},
                       {"item_type", "TEXT NOT NULL DEFAULT ''", "'" + first.Type + "'"},
                       {"name", "TEXT NOT NULL", ""},
                       {"full_name", "TEXT NOT NULL DEFAULT ''", "name"},
                       {"name_key", "TEXT NOT NULL UNIQUE", ""},
                       {"parent_id", "INTEGER NOT NULL DEFAULT 0", ""},
                       {"sublevel", "INTEGER NOT NULL DEFAULT 0", ""},
                       {"is_active", "INTEGER NOT NULL", ""},
                       {"time_created", "INTEGER NOT NULL", ""},
                       {"time_modified", "INTEGER NOT NULL", ""},
                       {"edit_sequence", "INTEGER NOT NULL", ""},
                       {"balance", "INTEGER NOT NULL DEFAULT 0", ""},
                       {"total_balance", "INTEGER NOT NULL DEFAULT 0", "balance"}},
                      {},
                      ""};
    for (const std::string& column : DetailColumns(kinds))
        table.Columns.push_back({column, "TEXT NOT NULL DEFAULT ''", ""});
    const std::string& t = first.Table;
    const std::string countUp = "INSERT INTO row_counts(tbl, active, n) VALUES('" + t +
                                "', NEW.is_active, 1) ON CONFLICT(tbl, active) DO UPDATE SET n = n + 1;";
    const std::string countDown = "UPDATE row_counts SET n = n - 1 WHERE tbl = '" + t + "' AND active = OLD.is_active;";
    const std::string ftsInsert = "INSERT INTO " + t + "_names(rowid, name_key) VALUES(NEW.id, NEW.name_key);";
    const std::string ftsDelete =
        "INSERT INTO " + t + "_names(" + t + "_names, rowid, name_key) VALUES('delete', OLD.id, OLD.name_key);";
    table.Extras = {
        "CREATE INDEX IF NOT EXISTS " + t + "_name_active ON " + t + "(name_key, is_active);",
        "CREATE INDEX IF NOT EXISTS " + t + "_modified ON " + t + "(time_modified);",
        "CREATE INDEX IF NOT EXISTS " + t + "_parent ON " + t + "(parent_id);",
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

void ListStore::RebuildDerived(CompanyFile& file, const std::string& t) {
    const std::string sql = "DELETE FROM row_counts WHERE tbl = '" + t +
                            "'; INSERT INTO row_counts(tbl, active, n) SELECT '" + t + "', is_active, count(*) FROM " +
                            t + " GROUP BY is_active; INSERT INTO " + t + "_names(" + t + "_names) VALUES('rebuild');";
    file.Execute(sql.c_str());
}

const ListKind& ListStore::KindOf(const ListRecord& record) const {
    for (const ListKind* kind : kinds_)
        if (kind->Type == record.Type) return *kind;
    return *kinds_.front();
}

ListRecord ListStore::Read(const SqliteStatement& row) const {
    ListRecord record;
    record.Id = row.Int(0);
    record.ListID = row.Text(1);
    record.Type = row.Text(2);
    record.Name = row.Text(3);
    record.FullName = row.Text(4);
    record.ParentId = row.Int(5);
    record.Sublevel = row.Int(6);
    record.IsActive = row.Int(7) != 0;
    record.TimeCreated = row.Int(8);
    record.TimeModified = row.Int(9);
    record.EditSequence = row.Int(10);
    record.BalanceCents = row.Int(11);
    record.TotalBalanceCents = row.Int(12);
    for (size_t i = 0; i < columns_.size(); ++i) {
        std::string value = row.Text(kCoreCount + static_cast<int>(i));
        if (!value.empty()) record.Values.emplace(columns_[i], std::move(value));
    }
    return record;
}

std::optional<ListRecord> ListStore::FindOne(const std::string& where, const std::string& key) {
    SqliteStatement& select = file_.Statement(select_ + where);
    select.Bind(1, key);
    if (!select.Step()) return std::nullopt;
    ListRecord record = Read(select);
    select.Reset();
    return record;
}

std::optional<ListRecord> ListStore::FindByListId(const std::string& listId) { return FindOne("WHERE list_id=?1", listId); }

std::optional<ListRecord> ListStore::FindById(int64_t id) { return FindOne("WHERE id=?1", std::to_string(id)); }

std::optional<ListRecord> ListStore::FindByName(const std::string& fullName) {
    return FindOne("WHERE name_key=?1", QbText::NameKey(fullName));
}

std::optional<ListRecord> ListStore::Resolve(const XmlElement& ref, std::string& named) {
    if (auto listId = ref.TextAt("ListID")) {
        named = *listId;
        return FindByListId(*listId);
    }
    named = ref.TextAt("FullName").value_or("");
    return FindByName(named);
}

std::optional<ListRecord> ListStore::FollowRef(const ListRecord& record, const std::string& path) {
    for (const auto& field : KindOf(record).Details)
        if (field.Type == FieldType::Ref && field.Path == path) return Referred(field, record.Find(ListKind::Column(field)));
    return std::nullopt;
}

std::optional<ListRecord> ListStore::Referred(const ListKind::Field& field, const std::string* listId) {
    if (listId == nullptr || listId->empty()) return std::nullopt;
    for (const std::string& target : ListKind::Targets(field))
        if (ListStore* store = directory_(target))
            if (auto found = store->FindByListId(*listId)) return found;
    return std::nullopt;
}

std::optional<ListRecord> ListStore::ResolveField(const ListKind::Field& field, const XmlElement& ref, std::string& named) {
    for (const std::string& target : ListKind::Targets(field)) {
        ListStore* store = directory_(target);
        if (!store) continue;
        // A target that is one item type takes items of that type only.
        const ListKind* typed = ListKind::ByName(target);
        auto found = store->Resolve(ref, named);
        if (found && (!typed || found->Type == typed->Type)) return found;
    }
    return std::nullopt;
}

namespace {

// The list named in reference errors of `field`: "Entity" for one that
// may name elements of several lists.
std::string RefErrorName(const ListKind::Field& field) {
    std::string name;
    for (const std::string& target : ListKind::Targets(field)) {
        const ListKind* kind = ListKind::ByName(target);
        const std::string object = kind ? kind->ObjectName : target;
        if (!name.empty() && name != object) return "Entity";
        name = object;
    }
    return name;
}

// Whether reference field `field` may name an element of the list `objectName`.
bool MayName(const ListKind::Field& field, const std::string& objectName) {
    for (const std::string& target : ListKind::Targets(field)) {
        const ListKind* kind = ListKind::ByName(target);
        if ((kind ? kind->ObjectName : target) == objectName) return true;
    }
    return false;
}

// Separators of a RefList field's text: between aggregates, between their
// fields, between a field's path and value (control characters no qbXML
// value holds).
constexpr char kRunEnd = '\x1E';
constexpr char kPairEnd = '\x1F';
constexpr char kPathEnd = '\x1D';

void RunLeaves(const XmlElement& element, const std::string& path, std::string& text) {
    const auto children = element.Children();
    if (children.empty()) {
        text += path + kPathEnd + element.Text() + kPairEnd;
        return;
    }
    for (const XmlElement& child : children) RunLeaves(child, path.empty() ? child.Name() : path + "/" + child.Name(), text);
}

}  // namespace

std::string ListStore::TakeRun(const ListKind& kind, const ListKind::Field& field, const XmlElement& element) {
    // The path names the aggregate and, below it, its reference
    // ("ItemGroupLine/ItemRef"), or the aggregate is the reference.
    const size_t slash = field.Path.find('/');
    const std::string aggregate = field.Path.substr(0, slash);
    const std::string refName = slash == std::string::npos ? "" : field.Path.substr(slash + 1);
    std::string text;
    for (const XmlElement& each : element.Children(aggregate.c_str())) {
        std::optional<XmlElement> ref = refName.empty() ? std::optional<XmlElement>(each) : each.Child(refName.c_str());
        if (ref) {
            std::string named;
            auto referred = ResolveField(field, *ref, named);
            if (!referred) throw StatusError(QbxmlStatus::InvalidReference(RefErrorName(field), named, kind.ObjectName));
            text += (refName.empty() ? std::string("ListID") : refName + "/ListID") + kPathEnd + referred->ListID + kPairEnd;
        }
        for (const XmlElement& child : each.Children())
            if (!refName.empty() && child.Name() != refName) RunLeaves(child, child.Name(), text);
        text += kRunEnd;
    }
    return text;
}

void ListStore::WriteRun(QbxmlWriter& out, const ListKind::Field& field, const std::string& text) {
    const std::string aggregate = field.Path.substr(0, field.Path.find('/'));
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find(kRunEnd, start);
        if (end == std::string::npos) break;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (size_t at = start; at < end;) {
            const size_t pathEnd = text.find(kPathEnd, at);
            const size_t pairEnd = text.find(kPairEnd, at);
            if (pathEnd == std::string::npos || pairEnd == std::string::npos || pairEnd > end) break;
            const std::string path = text.substr(at, pathEnd - at);
            const std::string value = text.substr(pathEnd + 1, pairEnd - pathEnd - 1);
            at = pairEnd + 1;
            if (path == "ListID" || path.ends_with("/ListID")) {
                // A reference, written with the referred element's current name.
                const std::string ref = path.size() > 6 ? aggregate + "/" + path.substr(0, path.size() - 7) : aggregate;
                auto referred = Referred(field, &value);
                if (!referred) continue;
                pairs.emplace_back(ref + "/ListID", referred->ListID);
                pairs.emplace_back(ref + "/FullName", referred->FullName);
            } else {
                pairs.emplace_back(aggregate + "/" + path, value);
            }
        }
        out.Fields(pairs);
        start = end + 1;
    }
}

std::vector<std::string> ListStore::RunRefs(const ListRecord& record, const std::string& path) const {
    std::vector<std::string> ids;
    const std::string* text = record.Find(ToColumn(path.substr(0, path.find('/'))));
    if (text == nullptr) return ids;
    // Each aggregate's reference is written "...ListID", its path end, the ListID, its pair end.
    const std::string mark = std::string("ListID") + kPathEnd;
    for (size_t at = text->find(mark); at != std::string::npos; at = text->find(mark, at)) {
        at += mark.size();
        ids.push_back(text->substr(at, text->find(kPairEnd, at) - at));
    }
    return ids;
}

bool ListStore::RefersTo(const std::string& objectName, const std::string& listId) {
    std::set<std::string> checked;
    for (const ListKind* kind : kinds_)
        for (const auto& field : kind->Details) {
            if ((field.Type != FieldType::Ref && field.Type != FieldType::RefList) || !MayName(field, objectName)) continue;
            const std::string column = ListKind::Column(field);
            if (!checked.insert(column).second) continue;
            const std::string test = field.Type == FieldType::Ref ? column + " = ?1" : "instr(" + column + ", ?1) > 0";
            SqliteStatement& select = file_.Statement("SELECT 1 FROM " + table_ + " WHERE " + test + " LIMIT 1");
            select.Bind(1, field.Type == FieldType::Ref ? listId : kPathEnd + listId + kPairEnd);
            const bool found = select.Step();
            select.Reset();
            if (found) return true;
        }
    return false;
}

bool ListStore::HasChildren(int64_t id) {
    return file_.Statement("SELECT 1 FROM " + table_ + " WHERE parent_id = ?1 LIMIT 1").Bind(1, id).HasRow();
}

void ListStore::RequireFreeName(const ListKind& kind, const std::string& fullName, int64_t exceptId) {
    auto existing = FindByName(fullName);
    if (existing && existing->Id != exceptId) throw StatusError(QbxmlStatus::NameInUse(fullName));
    if (!kind.EntityName) return;
    // Customers, vendors, employees and other names are one list of names
    // in QuickBooks.
    for (const ListKind* other : ListKind::Entities()) {
        if (other->Table == table_) continue;
        ListStore* store = directory_(other->ObjectName);
        if (store && store->FindByName(fullName)) throw StatusError(QbxmlStatus::NameInUse(fullName));
    }
}

void ListStore::TakeFields(const ListKind& kind, const XmlElement& element, ListRecord& record, bool adding) {
    if (auto name = element.TextAt(kind.NameElement)) {
        if (name->empty()) throw StatusError(QbxmlStatus::Required(kind.NameElement));
        if (QbText::Characters(*name) > kind.NameLength) throw StatusError(QbxmlStatus::TooLong(*name, kind.NameElement));
        record.Name = *name;
    }
    if (auto active = element.TextAt("IsActive")) record.IsActive = QbText::IsTrue(*active);
    for (const auto& field : kind.Details) {
        if (!ListKind::Stored(field) || (field.AddOnly && !adding)) continue;
        const std::string column = ListKind::Column(field);
        if (field.Type == FieldType::Ref) {
            auto aggregate = element.ChildAt(field.Path);
            if (!aggregate) continue;
            std::string named;
            auto referred = ResolveField(field, *aggregate, named);
            if (!referred) throw StatusError(QbxmlStatus::InvalidReference(RefErrorName(field), named, kind.ObjectName));
            record.Values[column] = referred->ListID;
            continue;
        }
        if (field.Type == FieldType::RefList) {
            // A modification that gives the run replaces it.
            if (element.Child(column.c_str())) record.Values[column] = TakeRun(kind, field, element);
            continue;
        }
        auto value = element.TextAt(field.Path);
        if (!value) continue;
        if (field.Type == FieldType::Text && field.MaxLength > 0 && QbText::Characters(*value) > field.MaxLength) {
            const size_t slash = field.Path.rfind('/');
            throw StatusError(QbxmlStatus::TooLong(*value, slash == std::string::npos ? field.Path : field.Path.substr(slash + 1)));
        }
        record.Values[column] = Normalized(field, *value);
    }
    if (kind.NameFromParts) {
        // QuickBooks names an employee "First Middle Last".
        std::string name;
        for (const char* part : {"FirstName", "MiddleName", "LastName"})
            if (const std::string value = record.Value(part); !value.empty()) name += (name.empty() ? "" : " ") + value;
        if (name.empty()) throw StatusError(QbxmlStatus::Required("Name"));
        if (QbText::Characters(name) > kind.NameLength) throw StatusError(QbxmlStatus::TooLong(name, "Name"));
        record.Name = name;
    }
}

void ListStore::TakeParent(const ListKind& kind, const XmlElement& element, ListRecord& record) {
    if (!kind.Hierarchical) {
        record.FullName = record.Name;
        return;
    }
    if (auto parentRef = element.Child("ParentRef")) {
        std::string named;
        auto parent = Resolve(*parentRef, named);
        // The element itself, or one below it, would make a loop.
        const bool loop = parent && record.Id != 0 &&
                          QbText::NameKey(parent->FullName + ":").rfind(QbText::NameKey(record.FullName + ":"), 0) == 0;
        if (!parent || loop) throw StatusError(QbxmlStatus::InvalidReference(kind.ObjectName, named, kind.ObjectName));
        record.ParentId = parent->Id;
    }
    if (record.ParentId == 0) {
        record.FullName = record.Name;
        record.Sublevel = 0;
        return;
    }
    const ListRecord parent = *FindById(record.ParentId);
    record.FullName = parent.FullName + ":" + record.Name;
    record.Sublevel = parent.Sublevel + 1;
}

void ListStore::Store(const ListRecord& record, bool inserting) {
    std::string sql;
    if (inserting) {
        sql = "INSERT INTO " + table_ +
              "(list_id, item_type, name, full_name, name_key, parent_id, sublevel, is_active, time_created,"
              " time_modified, edit_sequence";
        for (const std::string& column : columns_) sql += ", " + column;
        sql += ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11";
        for (size_t i = 0; i < columns_.size(); ++i) sql += ", ?" + std::to_string(12 + i);
        sql += ")";
    } else {
        sql = "UPDATE " + table_ +
              " SET list_id=?1, item_type=?2, name=?3, full_name=?4, name_key=?5, parent_id=?6, sublevel=?7,"
              " is_active=?8, time_created=?9, time_modified=?10, edit_sequence=?11";
        for (size_t i = 0; i < columns_.size(); ++i) sql += ", " + columns_[i] + "=?" + std::to_string(12 + i);
        sql += " WHERE id=?" + std::to_string(12 + columns_.size());
    }
    SqliteStatement& statement = file_.Statement(sql);
    statement.Bind(1, record.ListID).Bind(2, record.Type).Bind(3, record.Name).Bind(4, record.FullName);
    statement.Bind(5, QbText::NameKey(record.FullName)).Bind(6, record.ParentId).Bind(7, record.Sublevel);
    statement.Bind(8, int64_t{record.IsActive}).Bind(9, record.TimeCreated).Bind(10, record.TimeModified);
    statement.Bind(11, record.EditSequence);
    for (size_t i = 0; i < columns_.size(); ++i) {
        auto found = record.Values.find(columns_[i]);
        statement.Bind(12 + static_cast<int>(i), found == record.Values.end() ? std::string() : found->second);
    }
    if (!inserting) statement.Bind(12 + static_cast<int>(columns_.size()), record.Id);
    statement.Run();
}

ListRecord ListStore::Add(const ListKind& kind, const XmlElement& add, int64_t now) {
    ListRecord record;
    record.Type = kind.Type;
    TakeFields(kind, add, record, true);
    TakeParent(kind, add, record);
    RequireFreeName(kind, record.FullName, 0);
    record.TimeCreated = record.TimeModified = record.EditSequence = now;
    record.ListID = QbText::ListId(file_.TakeCounter("NextListID"), now);
    if (kind.Type == "Inventory" && record.Value("AverageCost").empty())
        record.Values["AverageCost"] = record.Value("PurchaseCost");
    Store(record, true);
    return *FindByListId(record.ListID);
}

ListRecord ListStore::Mod(const ListKind& kind, const XmlElement& mod, int64_t now) {
    const std::string listId = mod.TextAt("ListID").value_or("");
    auto found = FindByListId(listId);
    if (!found || found->Type != kind.Type) throw StatusError(QbxmlStatus::NotFound(listId));
    ListRecord record = *found;
    const std::string editSequence = mod.TextAt("EditSequence").value_or("");
    if (editSequence != std::to_string(record.EditSequence)) throw StatusError(QbxmlStatus::OutOfDate(editSequence));
    TakeFields(kind, mod, record, false);
    TakeParent(kind, mod, record);
    RequireFreeName(kind, record.FullName, record.Id);
    record.TimeModified = now;
    record.EditSequence = std::max(now, record.EditSequence + 1);
    Store(record, false);
    if (kind.Hierarchical && record.FullName != found->FullName) {
        // Elements below it take its new full name and level.
        const std::string oldKey = QbText::NameKey(found->FullName) + ":";
        SqliteStatement& below = file_.Statement(
            "UPDATE " + table_ +
            " SET full_name = ?1 || substr(full_name, ?2), name_key = lower(?1 || substr(full_name, ?2)),"
            " sublevel = sublevel + ?3 WHERE name_key >= ?4 AND name_key < ?5");
        below.Bind(1, record.FullName).Bind(2, static_cast<int64_t>(found->FullName.size() + 1));
        below.Bind(3, record.Sublevel - found->Sublevel).Bind(4, oldKey);
        below.Bind(5, oldKey.substr(0, oldKey.size() - 1) + ";").Run();
    }
    return record;
}

void ListStore::Delete(const ListRecord& record, bool inUse) {
    if (inUse || HasChildren(record.Id)) throw StatusError(QbxmlStatus::InUse(KindOf(record).ObjectName, record.FullName));
    file_.Statement("DELETE FROM " + table_ + " WHERE id=?1").Bind(1, record.Id).Run();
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

// Whether the row counts answer how many elements pass the filter.
bool Counted(const ListFilter& filter) {
    return !Matching(filter) && filter.Type.empty() && filter.FromModified < 0 && filter.ToModified < 0 &&
           filter.FromNameKey.empty() && filter.ToNameKey.empty() && filter.TotalBalanceOperator.empty();
}

// Whether the trigram index can find the names that contain (or end with)
// the pattern: it has at least three characters.
bool ByTrigrams(const ListFilter& filter) {
    if (!Matching(filter) || filter.NameMatch == ListFilter::Match::StartsWith) return false;
    return QbText::Characters(filter.NamePattern) >= 3;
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
    auto parameter = [&next] {
        std::string text = "?";
        text += std::to_string(next++);
        return text;
    };
    const std::string pattern = QbText::NameKey(filter.NamePattern);
    if (Matching(filter) && filter.NameMatch == ListFilter::Match::StartsWith) {
        // One range of the index: from the later of the prefix and the cursor.
        where += (pattern > afterKey ? "name_key >= " : "name_key > ") + parameter();
        if (!PrefixEnd(pattern).empty()) where += " AND name_key < " + parameter();
    } else {
        where += "name_key > " + parameter();
        if (ByTrigrams(filter))
            where += " AND id IN (SELECT rowid FROM " + table_ + "_names WHERE " + table_ + "_names MATCH " +
                     parameter() + ")";
        if (Matching(filter) && filter.NameMatch == ListFilter::Match::Contains)
            where += " AND instr(name_key, " + parameter() + ") > 0";
        if (Matching(filter) && filter.NameMatch == ListFilter::Match::EndsWith) {
            const std::string p = parameter();
            where += " AND substr(name_key, -length(" + p + ")) = " + p;
        }
    }
    if (filter.Active >= 0) where += " AND is_active = " + parameter();
    if (!filter.Type.empty()) where += " AND item_type = " + parameter();
    if (filter.FromModified >= 0) where += " AND time_modified >= " + parameter();
    if (filter.ToModified >= 0) where += " AND time_modified <= " + parameter();
    if (!filter.FromNameKey.empty()) where += " AND name_key >= " + parameter();
    if (!filter.ToNameKey.empty()) where += " AND name_key <= " + parameter();
    if (!filter.TotalBalanceOperator.empty()) where += " AND total_balance " + filter.TotalBalanceOperator + " " + parameter();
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
    if (!filter.Type.empty()) statement.Bind(next++, filter.Type);
    if (filter.FromModified >= 0) statement.Bind(next++, filter.FromModified);
    if (filter.ToModified >= 0) statement.Bind(next++, filter.ToModified);
    if (!filter.FromNameKey.empty()) statement.Bind(next++, filter.FromNameKey);
    if (!filter.ToNameKey.empty()) statement.Bind(next++, filter.ToNameKey);
    if (!filter.TotalBalanceOperator.empty()) statement.Bind(next++, filter.TotalBalanceCents);
}

std::vector<ListRecord> ListStore::Page(const ListFilter& filter, const std::string& afterKey, int64_t limit) {
    std::vector<ListRecord> records;
    VisitPage(filter, afterKey, limit, [&](const ListRecord& record) { records.push_back(record); });
    return records;
}

int64_t ListStore::VisitPage(const ListFilter& filter, const std::string& afterKey, int64_t limit,
                             const std::function<void(const ListRecord&)>& visit) {
    std::string sql = select_ + Where(filter, afterKey) + "ORDER BY name_key";
    if (limit != NoLimit) sql += " LIMIT ?" + std::to_string(kLimitParameter);
    SqliteStatement& select = file_.Statement(sql);
    BindFilter(select, filter, afterKey);
    if (limit != NoLimit) select.Bind(kLimitParameter, limit);
    int64_t visited = 0;
    try {
        for (; select.Step(); ++visited) visit(Read(select));
    } catch (...) {
        select.Reset();
        throw;
    }
    return visited;
}

int64_t ListStore::Count(const ListFilter& filter) {
    if (Counted(filter)) {
        SqliteStatement& counted = file_.Statement(
            "SELECT coalesce(sum(n), 0) FROM row_counts WHERE tbl = ?1 AND (?2 < 0 OR active = ?2)");
        counted.Bind(1, table_).Bind(2, int64_t{filter.Active});
        counted.Step();
        const int64_t total = counted.Int(0);
        counted.Reset();
        return total;
    }
    SqliteStatement& count = file_.Statement("SELECT count(*) FROM " + table_ + " " + Where(filter, ""));
    BindFilter(count, filter, "");
    return count.FirstInt();
}

void ListStore::AddToBalance(int64_t id, int64_t cents) {
    file_.Statement("UPDATE " + table_ + " SET balance = balance + ?2 WHERE id=?1").Bind(1, id).Bind(2, cents).Run();
    for (std::optional<ListRecord> at = FindById(id); at; at = at->ParentId ? FindById(at->ParentId) : std::nullopt)
        file_.Statement("UPDATE " + table_ + " SET total_balance = total_balance + ?2 WHERE id=?1")
            .Bind(1, at->Id)
            .Bind(2, cents)
            .Run();
}

void ListStore::SetValue(int64_t id, const std::string& path, const std::string& value) {
    file_.Statement("UPDATE " + table_ + " SET " + ToColumn(path) + " = ?2 WHERE id=?1").Bind(1, id).Bind(2, value).Run();
}

void ListStore::WriteRet(QbxmlWriter& out, const ListRecord& record) {
    const ListKind& kind = KindOf(record);
    const RetLayout& layout = retLayouts_.at(&kind);
    out.Open(layout.RetName);
    out.Element("ListID", record.ListID);
    out.Element("TimeCreated", QbText::DateTime(record.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(record.TimeModified));
    out.Element("EditSequence", std::to_string(record.EditSequence));
    out.Element(kind.NameElement, record.Name);
    if (kind.HasFullName) out.Element("FullName", record.FullName);
    out.Element("IsActive", QbText::Bool(record.IsActive));
    WriteDetails(out, record, true);
    if (kind.Hierarchical && record.ParentId != 0) {
        if (auto parent = FindById(record.ParentId)) {
            out.Open("ParentRef");
            out.Element("ListID", parent->ListID);
            out.Element("FullName", parent->FullName);
            out.Close("ParentRef");
        }
    }
    if (kind.HasFullName) out.Element("Sublevel", std::to_string(record.Sublevel));
    WriteDetails(out, record, false);
    out.Close(layout.RetName);
}

void ListStore::WriteDetails(QbxmlWriter& out, const ListRecord& record, bool leading) {
    const ListKind& kind = KindOf(record);
    const RetLayout& layout = retLayouts_.at(&kind);
    // Views of the record's values and the kind's paths; the texts made here
    // are kept in `made`, whose elements stay where they are as it grows.
    std::vector<std::pair<std::string_view, std::string_view>> fields;
    std::deque<std::string> made;
    const auto keep = [&made](std::string text) -> std::string_view { return made.emplace_back(std::move(text)); };
    for (size_t i = 0; i < kind.Details.size(); ++i) {
        const ListKind::Field& field = kind.Details[i];
        if (field.Leading != leading) continue;
        switch (field.Type) {
            case FieldType::Balance: fields.emplace_back(field.Path, keep(QbText::Amount(record.BalanceCents))); break;
            case FieldType::TotalBalance:
                fields.emplace_back(field.Path, keep(QbText::Amount(record.TotalBalanceCents)));
                break;
            case FieldType::Fixed: fields.emplace_back(field.Path, field.Target); break;
            case FieldType::AddressBlock: {
                const std::string& a = field.Target;
                const auto block = QbText::AddressBlock(
                    {record.Value(a + "/Addr1"), record.Value(a + "/Addr2"), record.Value(a + "/Addr3"),
                     record.Value(a + "/Addr4"), record.Value(a + "/Addr5")},
                    record.Value(a + "/City"), record.Value(a + "/State"), record.Value(a + "/PostalCode"),
                    record.Value(a + "/Country"));
                for (size_t line = 0; line < block.size(); ++line)
                    fields.emplace_back(keep(field.Path + "/Addr" + std::to_string(line + 1)), keep(block[line]));
                break;
            }
            case FieldType::RefList:
                // Each aggregate of the run is its own: what came before is
                // written first.
                if (const std::string* text = record.Find(layout.Columns[i])) {
                    out.Fields(fields);
                    fields.clear();
                    WriteRun(out, field, *text);
                }
                break;
            case FieldType::Ref: {
                auto referred = Referred(field, record.Find(layout.Columns[i]));
                if (!referred) break;
                fields.emplace_back(keep(field.Path + "/ListID"), keep(referred->ListID));
                fields.emplace_back(keep(field.Path + "/FullName"), keep(referred->FullName));
                break;
            }
            default:
                if (const std::string* value = record.Find(layout.Columns[i]); value && !value->empty())
                    fields.emplace_back(field.Path, *value);
                else if (!field.Target.empty())
                    fields.emplace_back(field.Path, field.Target);
        }
    }
    out.Fields(fields);
}

}  // namespace tarn
