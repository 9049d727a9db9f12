#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListStore.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// One line of a bill: an expense (an account) or an item bought.
struct BillLine {
    std::string TxnLineID;
    bool IsItem = false;
    std::string RefListID;  // the account or the item
    std::string Desc;       // Memo of an expense line
    std::string Quantity;
    std::string Cost;
    int64_t AmountCents = 0;
};

struct BillRecord {
    int64_t Id = 0;
    std::string TxnID;
    int64_t TxnNumber = 0;
    int64_t VendorId = 0;
    std::string APAccountListID;
    std::string TermsListID;
    std::string TxnDate;
    std::string DueDate;
    std::string RefNumber;
    std::string Memo;
    int64_t AmountCents = 0;
    int64_t PaidCents = 0;
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    std::vector<BillLine> Lines;
};

// The bills of vendors: each raises its vendor's balance by its amount due;
// an item line of an inventory item adds to the quantity on hand and moves
// the average cost. Bill payments pay them (AddPaid).
class BillStore {
public:
    BillStore(CompanyFile& file, ListStore& vendors, ListStore& accounts, ListStore& items, ListStore& terms);
    static std::vector<TableSchema> Schemas();

    BillRecord Add(const XmlElement& add, int64_t now);
    // Refused while payments are applied to it.
    void Delete(const BillRecord& bill);
    void AddPaid(int64_t id, int64_t cents, int64_t now);
    std::optional<BillRecord> FindByTxnId(const std::string& txnId, bool withLines);
    std::optional<BillRecord> FindById(int64_t id);
    std::vector<BillRecord> FindByRefNumber(const std::string& refNumber, bool withLines);
    // Filters as for invoices, the entity being the vendor.
    std::vector<BillRecord> Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit, bool withLines);
    int64_t Count(const InvoiceFilter& filter);
    bool UsesVendor(int64_t vendorId);
    bool UsesItem(int64_t itemId);
    // Whether a bill refers to the account or terms `listId`.
    bool UsesList(const std::string& listId);
    void WriteRet(QbxmlWriter& out, const BillRecord& bill);

private:
    std::vector<BillRecord> Select(const std::string& where, const std::function<void(SqliteStatement&)>& bind,
                                   bool withLines);
    void ReadLines(BillRecord& bill);
    // Moves the quantity on hand and the average cost of inventory items: `sign` -1 undoes.
    void MoveInventory(const BillRecord& bill, int sign);

    CompanyFile& file_;
    ListStore& vendors_;
    ListStore& accounts_;
    ListStore& items_;
    ListStore& terms_;
};

}  // namespace tarn
