#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/KeptFields.h"
#include "qbsim/ListStore.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// One of the sales forms kept with the invoices: Invoice, SalesReceipt,
// CreditMemo, SalesOrder or Estimate, with the names of its elements and what it does
// to the customer's balance.
struct SalesForm {
    std::string Type;  // "Invoice": also the stem of its messages and elements
    int BalanceSign;   // +1 raises the customer's balance, -1 lowers it, 0 paid at once
    // false: a form that posts nothing (a sales order): no balance, no
    // inventory moved, nothing paid.
    bool Posting = true;

    std::string RetName() const { return Type + "Ret"; }
    std::string LineAdd() const { return Type + "LineAdd"; }
    std::string LineMod() const { return Type + "LineMod"; }
    std::string LineRet() const { return Type + "LineRet"; }

    static const SalesForm& Invoice();
    static const SalesForm& SalesReceipt();
    static const SalesForm& CreditMemo();
    static const SalesForm& SalesOrder();
    static const SalesForm& Estimate();
    static const SalesForm* Named(const std::string& type);
};

struct InvoiceLine {
    std::string TxnLineID;
    std::string ItemListID;  // "" for a line without an item
    std::string ItemFullName;
    std::string Desc;
    std::string Quantity;  // "" when not given
    std::string Rate;      // "" when not given
    int64_t AmountCents = 0;
    // UnitOfMeasure, ClassRef, InventorySiteRef, ServiceDate, SalesTaxCodeRef,
    // Other1, Other2 and the like.
    KeptFields Kept;
};

// A transaction linked to a sales form: a payment or credit applied to it
// (IncludeLinkedTxns).
struct LinkedTxn {
    std::string TxnID;
    std::string TxnType;  // "ReceivePayment", "CreditMemo"
    std::string TxnDate;
    std::string RefNumber;
    int64_t AmountCents = 0;  // negative: what it takes off the form

    // <LinkedTxn> with `linkType` ("AMTTYPE" for amounts applied, "QUANTYPE" for quantities received).
    void Write(QbxmlWriter& out, const char* linkType) const;
};

struct InvoiceRecord {
    int64_t Id = 0;
    std::string TxnType = "Invoice";
    int64_t CustomerId = 0;
    std::string TxnID;
    int64_t TxnNumber = 0;
    std::string CustomerListID;
    std::string CustomerFullName;
    std::string ClassListID;  // "" when not given
    std::string TxnDate;
    std::string RefNumber;
    std::vector<std::string> BillAddress;  // one per InvoiceStore::AddressParts
    bool IsPending = false;
    std::string PONumber;
    std::string DueDate;
    std::string Memo;
    int64_t SubtotalCents = 0;
    // The sales tax of the form's ItemSalesTaxRef on its taxable lines, and
    // the rate it was worked out by ("8.25"; "" no sales tax).
    int64_t SalesTaxCents = 0;
    std::string SalesTaxRate;
    int64_t AppliedCents = 0;  // paid on an invoice, used of a credit memo

    // What the customer owes for it: its lines and its sales tax.
    int64_t TotalCents() const { return SubtotalCents + SalesTaxCents; }
    int64_t TimeCreated = 0;
    int64_t TimeModified = 0;
    int64_t EditSequence = 0;
    std::vector<InvoiceLine> Lines;
    // ARAccountRef, TemplateRef, ShipAddress, TermsRef, SalesRepRef, ShipDate,
    // IsToBePrinted, CustomerSalesTaxCodeRef, Other and the like.
    KeptFields Kept;
    // Filled by ReadLinked only; written after the header when there.
    std::vector<LinkedTxn> Linked;
};

// What an invoice query asks for: TxnIDs, RefNumbers, or the filters.
struct InvoiceFilter {
    std::vector<std::string> TxnIDs;
    std::vector<std::string> RefNumbers;
    std::string FromDate;  // "" open
    std::string ToDate;
    int64_t CustomerId = 0;  // 0 any customer, -1 one that does not exist
    int Paid = -1;           // -1 all, 1 paid only, 0 not paid only
    std::string TxnType = "Invoice";
    int64_t FromModified = -1;  // seconds since 1970; -1 open
    int64_t ToModified = -1;
    std::string FromRefNumber;  // "" open
    std::string ToRefNumber;
    // RefNumberFilter as a LIKE pattern (escape character '!'); "" none.
    std::string RefNumberLike;
    // EntityFilter's FullNameWithChildren / ListIDWithChildren: the full name
    // whose sub-elements ("Name:...") match too; "" none.
    std::string EntityWithChildren;
};

// The sales forms of the company file (invoices, sales receipts, credit
// memos) with their lines. Adding an invoice raises its customer's balance
// by its total, a credit memo lowers it; a line of an inventory item takes
// its quantity from (credit memo: back to) the quantity on hand.
class InvoiceStore {
public:
    static const std::vector<std::string>& AddressParts();

    InvoiceStore(CompanyFile& file, ListStore& customers, ListStore& items, ListStore& classes);
    // The invoices and their lines.
    static std::vector<TableSchema> Schemas();
    // The lists that references of the kept fields name (TermsRef: the
    // terms); unset, such references are kept as given.
    void SetRefLists(KeptFields::RefLists lists) { refLists_ = std::move(lists); }

    // From an ...Add element of the form; `now` in seconds since 1970.
    InvoiceRecord Add(const SalesForm& form, const XmlElement& add, int64_t now);
    // From an InvoiceMod element: the EditSequence must be current; given
    // lines replace the lines (TxnLineID -1 adds one). The total may not fall
    // below what is paid on it.
    InvoiceRecord Mod(const SalesForm& form, const XmlElement& mod, int64_t now);
    // Removes the form with its lines and its effect on balances; refused
    // while payments or credits are applied to it.
    void Delete(const InvoiceRecord& record);
    // TxnVoid: the form stays with its lines at zero and "VOID: " before its
    // memo; its effect on balances and quantities goes back. Refused while
    // payments or credits are applied to it.
    void Void(const InvoiceRecord& record, int64_t now);
    // What a payment applies to (or takes back from, negative) the form.
    void AddApplied(int64_t id, int64_t cents, int64_t now);
    bool UsesCustomer(int64_t customerId);
    bool UsesItem(int64_t itemId);
    bool UsesClass(const std::string& listId);
    // Whether a form or a line keeps a reference to the list element
    // `listId` (a sales rep, ship method, payment method, terms, ...).
    bool KeepsReference(const std::string& listId);
    std::optional<InvoiceRecord> FindByTxnId(const std::string& txnId, bool withLines);
    std::optional<InvoiceRecord> FindById(int64_t id);
    std::vector<InvoiceRecord> FindByRefNumber(const std::string& type, const std::string& refNumber, bool withLines);
    static constexpr int64_t NoLimit = -1;
    // Up to `limit` invoices (NoLimit: all) after the id `afterId`, in entry order.
    std::vector<InvoiceRecord> Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit, bool withLines);
    int64_t Count(const InvoiceFilter& filter);

    // The payments and credits applied to `invoice`, into its Linked.
    void ReadLinked(InvoiceRecord& invoice);
    void WriteRet(QbxmlWriter& out, const InvoiceRecord& invoice) const;

private:
    InvoiceLine MakeLine(const XmlElement& lineAdd, int64_t now, int64_t runningCents, int64_t previousCents);
    // Reads the header fields of an ...Add / ...Mod into `invoice`.
    void TakeHeader(const SalesForm& form, const XmlElement& element, InvoiceRecord& invoice, bool adding, int64_t now);
    // Makes the lines of `elements` and the subtotal.
    // Works out the sales tax of the form's ItemSalesTaxRef: its rate (a
    // group's, the sum of its items') on the lines whose tax code is taxable,
    // none for a customer whose tax code is not.
    void TakeSalesTax(InvoiceRecord& invoice);
    void TakeLines(const std::vector<XmlElement>& elements, InvoiceRecord& invoice, int64_t now);
    void InsertLines(const InvoiceRecord& invoice);
    // Moves the quantity on hand of the inventory items on the lines: `sign` +1 as
    // the form does, -1 undoing it.
    void MoveInventory(const InvoiceRecord& invoice, int sign);
    // Takes the form's effect on balances and quantities back before it is
    // deleted or voided (`what`); refused while payments or credits are applied.
    void Undo(const InvoiceRecord& record, const char* what);
    std::vector<InvoiceRecord> Select(const std::string& sql, const std::function<void(SqliteStatement&)>& bind,
                                      bool withLines);
    InvoiceRecord Read(const SqliteStatement& row) const;
    void ReadLines(InvoiceRecord& invoice);
    void BindFilter(SqliteStatement& statement, const InvoiceFilter& filter, int64_t afterId) const;

    CompanyFile& file_;
    ListStore& customers_;
    ListStore& items_;
    ListStore& classes_;
    std::string select_;
    KeptFields::RefLists refLists_;
};

}  // namespace tarn
