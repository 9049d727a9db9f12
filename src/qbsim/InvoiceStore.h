#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/ListStore.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

struct InvoiceLine {
    std::string TxnLineID;
    std::string ItemListID;  // "" for a line without an item
    std::string ItemFullName;
    std::string Desc;
    std::string Quantity;  // "" when not given
    std::string Rate;      // "" when not given
    int64_t AmountCents = 0;
};

struct InvoiceRecord {
    int64_t Id = 0;
    std::string TxnID;
    int64_t TxnNumber = 0;
    std::string CustomerListID;
    std::string CustomerFullName;
    std::string TxnDate;
    std::string RefNumber;
    std::vector<std::string> BillAddress;  // one per InvoiceStore::AddressParts
    bool IsPending = false;
    std::string PONumber;
    std::string DueDate;
    std::string Memo;
    int64_t SubtotalCents = 0;
    int64_t AppliedCents = 0;
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    std::vector<InvoiceLine> Lines;
};

// What an invoice query asks for: TxnIDs, RefNumbers, or the filters.
struct InvoiceFilter {
    std::vector<std::string> TxnIDs;
    std::vector<std::string> RefNumbers;
    std::string FromDate;  // "" open
    std::string ToDate;
    int64_t CustomerId = 0;  // 0 any customer, -1 one that does not exist
    int Paid = -1;           // -1 all, 1 paid only, 0 not paid only
};

// The invoices of the company file with their lines. Adding one raises its
// customer's balance by the invoice's total.
class InvoiceStore {
public:
    static const std::vector<std::string>& AddressParts();

    InvoiceStore(CompanyFile& file, ListStore& customers, ListStore& items);
    // The invoices and their lines.
    static std::vector<TableSchema> Schemas();

    // From an InvoiceAdd element; `now` in seconds since 1970.
    InvoiceRecord Add(const XmlElement& add, int64_t now);
    std::optional<InvoiceRecord> FindByTxnId(const std::string& txnId, bool withLines);
    std::vector<InvoiceRecord> FindByRefNumber(const std::string& refNumber, bool withLines);
    static constexpr int64_t NoLimit = -1;
    // Up to `limit` invoices (NoLimit: all) after the id `afterId`, in entry order.
    std::vector<InvoiceRecord> Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit, bool withLines);
    int64_t Count(const InvoiceFilter& filter);

    void WriteRet(QbxmlWriter& out, const InvoiceRecord& invoice) const;

private:
    InvoiceLine MakeLine(const XmlElement& lineAdd, int64_t now);
    std::vector<InvoiceRecord> Select(const std::string& sql, const std::function<void(SqliteStatement&)>& bind,
                                      bool withLines);
    InvoiceRecord Read(const SqliteStatement& row) const;
    void ReadLines(InvoiceRecord& invoice);
    void BindFilter(SqliteStatement& statement, const InvoiceFilter& filter, int64_t afterId) const;

    CompanyFile& file_;
    ListStore& customers_;
    ListStore& items_;
    std::string select_;
};

}  // namespace tarn
