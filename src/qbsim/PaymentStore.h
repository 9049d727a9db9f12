#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/KeptFields.h"
#include "qbsim/ListStore.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// What one payment applies to one invoice: cash, or a credit memo's credit.
struct PaymentLink {
    int64_t InvoiceId = 0;
    int64_t CreditId = 0;  // the credit memo, 0 for the payment's own money
    int64_t AmountCents = 0;
};

struct PaymentRecord {
    int64_t Id = 0;
    std::string TxnID;
    int64_t TxnNumber = 0;
    int64_t CustomerId = 0;
    std::string TxnDate;
    std::string RefNumber;
    int64_t TotalCents = 0;
    std::string Memo;
    std::string DepositToListID;  // "" when not given
    KeptFields Kept;              // ARAccountRef, PaymentMethodRef
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    std::vector<PaymentLink> Links;

    int64_t UsedCents() const;
};

// A payment query's filters (the same as a sales form's, for payments).
using PaymentFilter = InvoiceFilter;

// Customer payments (ReceivePayment): each lowers its customer's balance by
// its total and is applied to the customer's invoices, with its own money
// and with the credit of credit memos, as the request says or (IsAutoApply)
// to the oldest open invoices first. What is not applied stays unused.
class PaymentStore {
public:
    PaymentStore(CompanyFile& file, InvoiceStore& invoices, ListStore& customers, ListStore& accounts);
    static std::vector<TableSchema> Schemas();

    PaymentRecord Add(const XmlElement& add, int64_t now);
    // Takes the payment back: its links and its effect on the balance.
    void Delete(const PaymentRecord& payment);
    std::optional<PaymentRecord> FindByTxnId(const std::string& txnId);
    std::vector<PaymentRecord> FindByRefNumber(const std::string& refNumber);
    std::vector<PaymentRecord> Page(const PaymentFilter& filter, int64_t afterId, int64_t limit);
    int64_t Count(const PaymentFilter& filter);
    bool UsesCustomer(int64_t customerId);
    // Whether a payment keeps a reference to the list element `listId`.
    bool KeepsReference(const std::string& listId);
    void WriteRet(QbxmlWriter& out, const PaymentRecord& payment);
    // The lists the kept references of payments name (ARAccountRef,
    // PaymentMethodRef); by default the A/R account of the accounts alone.
    void SetRefLists(KeptFields::RefLists lists) { refLists_ = std::move(lists); }

private:
    void Apply(PaymentRecord& payment, int64_t invoiceId, int64_t creditId, int64_t cents, int64_t now);
    std::vector<PaymentRecord> Select(const std::string& where, const std::function<void(SqliteStatement&)>& bind);

    CompanyFile& file_;
    InvoiceStore& invoices_;
    ListStore& customers_;
    ListStore& accounts_;
    KeptFields::RefLists refLists_;
};

}  // namespace tarn
