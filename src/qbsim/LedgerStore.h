#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/CompanyLists.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/KeptFields.h"
#include "qbsim/LedgerForm.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

struct LedgerLine {
    std::string TxnLineID;
    std::string Kind;          // LedgerLineKind::Kind
    std::string RefListID;     // the line's account or item, "" none
    std::string EntityListID;  // a journal or deposit line's name, "" none
    std::string Desc;          // Desc, or Memo of the lines that have one
    std::string Quantity;      // "" when not given
    std::string Rate;          // Cost or Rate, "" when not given
    int64_t AmountCents = 0;
    std::string Received;  // of a purchase order line: the quantity received
    KeptFields Kept;
};

struct LedgerRecord {
    int64_t Id = 0;
    std::string TxnType;
    std::string TxnID;
    int64_t TxnNumber = 0;
    std::string EntityListID;   // the header's vendor or payee, "" none
    std::string AccountListID;  // the header's account, "" none
    std::string TxnDate;
    std::string RefNumber;
    std::string Memo;
    int64_t AmountCents = 0;
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    KeptFields Kept;
    std::vector<LedgerLine> Lines;
    // An item receipt's purchase orders, a purchase order's receipts (ReadLinked).
    std::vector<LinkedTxn> Linked;
};

// A customer's payment a deposit line deposits (PaymentTxnID).
struct DepositedPayment {
    std::string CustomerListID;
    std::string AccountListID;  // where the payment was put (Undeposited Funds)
    std::string Memo;
    int64_t AmountCents = 0;
};

// What a query of a ledger form asks for: the transaction filters, and the
// name (header or line) and account (header or line) it must have.
struct LedgerFilter {
    InvoiceFilter Txn;
    std::string EntityListID;   // "" any
    std::string AccountListID;  // "" any
};

// The transactions of LedgerForm with their lines. What each does:
// a purchase order holds its items' quantities on order (until received);
// checks and item receipts add the inventory they buy to the quantity on
// hand, a vendor credit takes what it returns and lowers its vendor's
// balance; a journal entry must balance, and its lines on an A/R or A/P
// account move the balance of the customer or vendor they name. An item
// receipt naming a purchase order (LinkToTxnID) receives its items on it.
class LedgerStore {
public:
    // The payments deposits take, by TxnID.
    using PaymentLookup = std::function<std::optional<DepositedPayment>(const std::string& txnId)>;

    LedgerStore(CompanyFile& file, CompanyLists& lists);
    static std::vector<TableSchema> Schemas();
    void SetPayments(PaymentLookup payments) { payments_ = std::move(payments); }
    // The lists that the references of kept fields name (TermsRef: the
    // terms); a line's CustomerRef and the ...AccountRef references are
    // resolved in any case.
    void SetRefLists(KeptFields::RefLists lists) { otherLists_ = std::move(lists); }

    LedgerRecord Add(const LedgerForm& form, const XmlElement& add, int64_t now);
    // From a ...Mod element: the EditSequence must be current; given header
    // fields replace the kept ones, given lines replace the lines (TxnLineID
    // -1 adds one, another keeps its line's ID).
    LedgerRecord Mod(const LedgerForm& form, const XmlElement& mod, int64_t now);
    // Removes it with its effect; a purchase order with items received on it is kept (3210).
    void Delete(const LedgerRecord& record);
    // TxnVoid: kept with its lines at zero and "VOID: " before its memo;
    // its effect goes back, as on deletion.
    void Void(const LedgerRecord& record, int64_t now);
    std::optional<LedgerRecord> FindByTxnId(const std::string& txnId, bool withLines);
    std::vector<LedgerRecord> FindByRefNumber(const std::string& type, const std::string& refNumber, bool withLines);
    // Up to `limit` (InvoiceStore::NoLimit: all) after the id `afterId`, in entry order.
    std::vector<LedgerRecord> Page(const LedgerFilter& filter, int64_t afterId, int64_t limit, bool withLines);
    int64_t Count(const LedgerFilter& filter);
    // Whether a deposit (but the one of id `exceptId`) deposits the payment `paymentTxnId`.
    bool Deposits(const std::string& paymentTxnId, int64_t exceptId = 0);
    // Whether a transaction refers to the list element `listId`.
    bool UsesList(const std::string& listId);
    // The name (a vendor or a customer) a reference names.
    std::optional<ListRecord> ResolveEntity(const XmlElement& ref, std::string& named);
    void ReadLinked(LedgerRecord& record);
    void WriteRet(QbxmlWriter& out, const LedgerRecord& record);

private:
    // Reads the header of an ...Add / ...Mod into `record`.
    void TakeHeader(const LedgerForm& form, const XmlElement& element, LedgerRecord& record, bool adding, int64_t now);
    LedgerLine MakeLine(const LedgerForm& form, const LedgerLineKind& kind, const XmlElement& element, int64_t now);
    // Makes the lines of the ...LineAdd (or ...LineMod) elements of `element`, in order, and the total.
    void TakeLines(const LedgerForm& form, const XmlElement& element, bool mod, LedgerRecord& record, int64_t now);
    void Insert(LedgerRecord& record);
    // Whether the line modification `lineMod` makes a line of `kind`.
    static bool ModifiesKind(const LedgerLineKind& kind, const XmlElement& lineMod, const LedgerRecord& record);
    void InsertLines(const LedgerRecord& record);
    // What the transaction does to balances and stock: `sign` +1 does it, -1 undoes it.
    void Apply(const LedgerRecord& record, int sign);
    // Takes the transaction's effect back before it is deleted or voided
    // (`what`); refused for a purchase order with items received on it.
    void Undo(const LedgerRecord& record, const char* what);
    // An item receipt's links to the purchase orders it receives (LinkToTxnID).
    void Receive(const LedgerRecord& receipt, const std::vector<std::string>& orderTxnIds);
    void Unreceive(const LedgerRecord& receipt);
    std::optional<ListRecord> FindEntity(const std::string& listId);
    std::vector<LedgerRecord> Select(const std::string& where, const std::function<void(SqliteStatement&)>& bind,
                                     bool withLines);
    void ReadLines(LedgerRecord& record);
    void BindFilter(SqliteStatement& statement, const LedgerFilter& filter, int64_t afterId) const;

    CompanyFile& file_;
    CompanyLists& lists_;
    KeptFields::RefLists refLists_;
    PaymentLookup payments_;
    KeptFields::RefLists otherLists_;
};

}  // namespace tarn
