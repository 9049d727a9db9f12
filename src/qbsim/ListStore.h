#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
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
    std::string Type;  // the item type within a shared table, "" otherwise
    std::string Name;
    std::string FullName;  // "Parent:Job"; the name itself at the top level
    int64_t ParentId = 0;
    int64_t Sublevel = 0;
    bool IsActive = true;
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    int64_t BalanceCents = 0;
    int64_t TotalBalanceCents = 0;
    std::map<std::string, std::string> Values;  // detail fields by column, "" or absent when unset

    // A detail field's value by its path ("SalesOrPurchase/Price"; a
    // reference gives its ListID), "" when unset.
    std::string Value(const std::string& path) const;
    // The stored value of detail column `column`, null when unset.
    const std::string* Find(const std::string& column) const;
};

// What a list query asks for: given ListIDs or FullNames, or the filters.
struct ListFilter {
    enum class Match { None, StartsWith, Contains, EndsWith };

    std::vector<std::string> ListIDs;
    std::vector<std::string> FullNames;
    std::string Type;  // one item type; "" every kind of the table
    int Active = 1;    // 1 active only, 0 inactive only, -1 all
    Match NameMatch = Match::None;
    std::string NamePattern;
    int64_t FromModified = -1;  // seconds since 1970; -1 open
    int64_t ToModified = -1;
    // NameRangeFilter: names from / to these (NameKey texts, both ends
    // included); "" open.
    std::string FromNameKey;
    std::string ToNameKey;
    // TotalBalanceFilter: the SQL comparison ("<", "<=", "=", ">", ">=") of
    // the total balance with TotalBalanceCents; "" none.
    std::string TotalBalanceOperator;
    int64_t TotalBalanceCents = 0;

    bool ByIdentity() const { return !ListIDs.empty() || !FullNames.empty(); }
};

// One table of lists (customers and jobs, vendors, accounts, the items of
// every type, ...): adds, modifications, deletions, look-ups and filtered
// pages in name order. Full names are unique without regard to case, across
// the kinds of the table, and are found through an index. References to
// other lists are checked and stored by ListID, and written with the
// referred element's current full name. Failures that the requester must
// hear are StatusError.
class ListStore {
public:
    // The store of the list a reference names (ListKind::ObjectName), or null.
    using Directory = std::function<ListStore*(const std::string& objectName)>;

    ListStore(CompanyFile& file, std::vector<const ListKind*> kinds, Directory directory);

    // The table of `kinds` (one table's) with its name indexes and the
    // triggers that keep its row counts (RowCounts()).
    static TableSchema Schema(const std::vector<const ListKind*>& kinds);
    // The active and inactive rows of every list, kept by triggers so that a
    // query learns how many elements it has without counting them.
    static TableSchema RowCounts();
    // Makes the row counts and the name index anew from the table (for a
    // file of an earlier format).
    static void RebuildDerived(CompanyFile& file, const std::string& table);

    const std::vector<const ListKind*>& Kinds() const { return kinds_; }
    const ListKind& KindOf(const ListRecord& record) const;

    // From a ...Add / ...Mod element of `kind`; `now` in seconds since 1970.
    ListRecord Add(const ListKind& kind, const XmlElement& add, int64_t now);
    ListRecord Mod(const ListKind& kind, const XmlElement& mod, int64_t now);
    // Removes an element that nothing refers to (`inUse` tells), else 3170.
    void Delete(const ListRecord& record, bool inUse);

    std::optional<ListRecord> FindByListId(const std::string& listId);
    std::optional<ListRecord> FindById(int64_t id);
    std::optional<ListRecord> FindByName(const std::string& fullName);
    // A reference aggregate (ListID or FullName); the text it names, for errors.
    std::optional<ListRecord> Resolve(const XmlElement& ref, std::string& named);
    // The element the reference field `path` of `record` names, if any.
    std::optional<ListRecord> FollowRef(const ListRecord& record, const std::string& path);
    // Whether a detail column of this table refers to `listId`.
    bool RefersTo(const std::string& objectName, const std::string& listId);
    bool HasChildren(int64_t id);

    static constexpr int64_t NoLimit = -1;

    // Up to `limit` records (NoLimit: all) after the name key `afterKey` (""
    // from the start) that pass the filters, in name order. A StartsWith
    // filter is a range of the name index; Contains and EndsWith look up the
    // names with the pattern's trigrams (patterns of three characters or
    // more), or else read the name and status index.
    std::vector<ListRecord> Page(const ListFilter& filter, const std::string& afterKey, int64_t limit);
    // The same records handed to `visit` one at a time as they are read,
    // none kept; returns how many there were.
    int64_t VisitPage(const ListFilter& filter, const std::string& afterKey, int64_t limit,
                      const std::function<void(const ListRecord&)>& visit);
    // How many records pass the filters: from the row counts when only the
    // active status is asked for.
    int64_t Count(const ListFilter& filter);

    // Adds to an element's balance and to the total balance of it and of
    // every element above it.
    void AddToBalance(int64_t id, int64_t cents);
    // Sets a stored detail field that transactions keep (QuantityOnHand).
    void SetValue(int64_t id, const std::string& path, const std::string& value);
    void WriteRet(QbxmlWriter& out, const ListRecord& record);
    // The ListIDs of the references of the RefList field `path` of `record`
    // (the sales tax items of a group), in order.
    std::vector<std::string> RunRefs(const ListRecord& record, const std::string& path) const;

    // The element a reference aggregate of `field` names, in any of the
    // lists the field may name (ListKind::Targets); `named` as Resolve.
    std::optional<ListRecord> ResolveField(const ListKind::Field& field, const XmlElement& ref, std::string& named);

private:
    std::optional<ListRecord> FindOne(const std::string& where, const std::string& key);
    // The element reference field `field` names by `listId` (null or empty: none).
    std::optional<ListRecord> Referred(const ListKind::Field& field, const std::string* listId);
    ListRecord Read(const SqliteStatement& row) const;
    // The WHERE clause for `filter` after a name key, with its parameters
    // from ?1 in the order BindFilter binds them.
    std::string Where(const ListFilter& filter, const std::string& afterKey) const;
    void BindFilter(SqliteStatement& statement, const ListFilter& filter, const std::string& afterKey) const;
    // 3100 when another element of this table, or (of an entity list) of
    // another entity list, has the name.
    void RequireFreeName(const ListKind& kind, const std::string& fullName, int64_t exceptId);
    // Takes a run of the aggregates of a RefList field into its text.
    std::string TakeRun(const ListKind& kind, const ListKind::Field& field, const XmlElement& element);
    // Writes the aggregates of a RefList field's text, each its own.
    void WriteRun(QbxmlWriter& out, const ListKind::Field& field, const std::string& text);
    // The detail fields of `record` written right after IsActive (`leading`)
    // or after Sublevel (the others), in the order of ListKind::Details.
    void WriteDetails(QbxmlWriter& out, const ListRecord& record, bool leading);
    // Checks and takes the fields present in `element` into `record`.
    void TakeFields(const ListKind& kind, const XmlElement& element, ListRecord& record, bool adding);
    // Places `record` below the parent its ParentRef names (or at the top).
    void TakeParent(const ListKind& kind, const XmlElement& element, ListRecord& record);
    void Store(const ListRecord& record, bool inserting);

    CompanyFile& file_;
    std::vector<const ListKind*> kinds_;
    Directory directory_;
    std::string table_;
    std::vector<std::string> columns_;  // detail columns, union of the kinds'
    // What WriteRet needs of each kind, made once: the element's name and
    // the column of each detail field (in the order of ListKind::Details).
    struct RetLayout {
        std::string RetName;
        std::vector<std::string> Columns;
    };
    std::unordered_map<const ListKind*, RetLayout> retLayouts_;
    std::string select_;
};

}  // namespace tarn
