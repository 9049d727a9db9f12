#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/ListKind.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// One list element as stored.
struct ListRecord {
    int64_t Id = 0;
    std::string ListID;
    std::string Name;
    bool IsActive = true;
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    int64_t BalanceCents = 0;
    std::vector<std::string> Details;  // one per ListKind detail field, "" when unset
};

// What a list query asks for: given ListIDs or FullNames, or the filters.
struct ListFilter {
    enum class Match { None, StartsWith, Contains, EndsWith };

    std::vector<std::string> ListIDs;
    std::vector<std::string> FullNames;
    int Active = 1;  // 1 active only, 0 inactive only, -1 all
    Match NameMatch = Match::None;
    std::string NamePattern;

    bool ByIdentity() const { return !ListIDs.empty() || !FullNames.empty(); }
};

// One list of the company file: adds, modifications, look-ups and filtered
// pages in name order. Names are unique without regard to case and are found
// through an index. Failures that the requester must hear are StatusError.
class ListStore {
public:
    ListStore(CompanyFile& file, const ListKind& kind);

    // The list's table with its name index and the triggers that keep its
    // row counts (RowCounts()).
    static TableSchema Schema(const ListKind& kind);
    // The active and inactive rows of every list, kept by triggers so that a
    // query learns how many elements it has without counting them.
    static TableSchema RowCounts();
    // Makes the row counts and the name index anew from the table (for a
    // file of an earlier format).
    static void RebuildDerived(CompanyFile& file, const ListKind& kind);
    const ListKind& Kind() const { return kind_; }

    // From a ...Add / ...Mod element; `now` in seconds since 1970.
    ListRecord Add(const XmlElement& add, int64_t now);
    ListRecord Mod(const XmlElement& mod, int64_t now);

    std::optional<ListRecord> FindByListId(const std::string& listId);
    std::optional<ListRecord> FindByName(const std::string& fullName);
    // A reference aggregate (ListID or FullName); the text it names, for errors.
    std::optional<ListRecord> Resolve(const XmlElement& ref, std::string& named);

    static constexpr int64_t NoLimit = -1;

    // Up to `limit` records (NoLimit: all) after the name key `afterKey` (""
    // from the start) that pass the filters, in name order. A StartsWith
    // filter is a range of the name index; Contains and EndsWith read the
    // index only, and the rows of the names that match.
    std::vector<ListRecord> Page(const ListFilter& filter, const std::string& afterKey, int64_t limit);
    // How many records pass the filters: from the row counts when only the
    // active status is asked for.
    int64_t Count(const ListFilter& filter);

    void AddToBalance(int64_t id, int64_t cents);
    void WriteRet(QbxmlWriter& out, const ListRecord& record) const;

private:
    std::optional<ListRecord> FindOne(const std::string& sql, const std::string& key);
    ListRecord Read(const SqliteStatement& row) const;
    // The WHERE clause for `filter` after a name key, with its parameters
    // from ?1 in the order BindFilter binds them.
    std::string Where(const ListFilter& filter, const std::string& afterKey) const;
    void BindFilter(SqliteStatement& statement, const ListFilter& filter, const std::string& afterKey) const;
    void RequireFreeName(const std::string& name, int64_t exceptId);
    // Takes the detail fields present in `element` into `record`.
    void TakeDetails(const XmlElement& element, ListRecord& record) const;

    CompanyFile& file_;
    const ListKind& kind_;
    std::string select_;
    std::string insert_;
    std::string update_;
};

}  // namespace tarn
