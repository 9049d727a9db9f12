#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/BillStore.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/ListStore.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

struct BillPaymentRecord {
    int64_t Id = 0;
    std::string TxnID;
    int64_t TxnNumber = 0;
    int64_t VendorId = 0;
    std::string BankListID;
    std::string APAccountListID;
    std::string TxnDate;
    std::string RefNumber;
    std::string Memo;
    bool IsToBePrinted = false;
    int64_t AmountCents = 0;
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    std::vector<std::pair<int64_t, int64_t>> Applied;  // bill id, amount
};

// Checks that pay vendors' bills (BillPaymentCheck): the check's amount is
// what it applies, each bill at most its open amount; the vendor's balance
// falls by it.
class BillPaymentStore {
public:
    BillPaymentStore(CompanyFile& file, BillStore& bills, ListStore& vendors, ListStore& accounts);
    static std::vector<TableSchema> Schemas();

    BillPaymentRecord Add(const XmlElement& add, int64_t now);
    void Delete(const BillPaymentRecord& payment);
    std::optional<BillPaymentRecord> FindByTxnId(const std::string& txnId);
    std::vector<BillPaymentRecord> Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit);
    int64_t Count(const InvoiceFilter& filter);
    void WriteRet(QbxmlWriter& out, const BillPaymentRecord& payment);

private:
    std::vector<BillPaymentRecord> Select(const std::string& where, const std::function<void(SqliteStatement&)>& bind);

    CompanyFile& file_;
    BillStore& bills_;
    ListStore& vendors_;
    ListStore& accounts_;
};

}  // namespace tarn
