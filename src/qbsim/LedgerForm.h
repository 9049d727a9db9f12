#pragma once
#include <string>
#include <vector>

namespace tarn {

// One kind of line of a ledger form: its elements and what its Ret holds.
struct LedgerLineKind {
    std::string Kind;  // "Expense", "Item", "Order", "Debit", "Credit", "Deposit"
    std::string Add;   // "ExpenseLineAdd"
    std::string Mod;   // "ExpenseLineMod", "" where the stand-in carries no modification
    std::string Ret;   // "ExpenseLineRet"
    // The line's Ret after its TxnLineID, in QuickBooks' order: kept fields
    // by name, and what the store works out ("#...").
    std::vector<std::string> Layout;
    // Its kept fields.
    std::vector<std::string> Kept;
};

// One of the transactions kept by LedgerStore: purchase orders, checks,
// item receipts, vendor credits, journal entries and deposits, with the
// names of their elements (Intuit's On-Screen Reference, qbXML 13.0; the
// qbxmlops130 sample of the SDK) and what they do to balances and stock.
struct LedgerForm {
    std::string Type;        // "Check": the stem of its messages and elements
    std::string EntityRef;   // the header's name reference ("VendorRef", "PayeeEntityRef"), "" none
    bool EntityIsVendor = false;  // the entity must be a vendor (else any name)
    std::string AccountRef;  // the header's account reference, "" none
    // Accounts of this type fill AccountRef when the request names none ("" none).
    std::string DefaultAccountType;
    std::string AmountName;  // the Ret's total: "TotalAmount", "Amount", ...
    size_t RefNumberLength = 11;
    int VendorBalanceSign = 0;  // a vendor credit lowers its vendor's balance: -1
    // The stock an item line moves: +1 received, -1 returned, 0 none; a
    // purchase order's lines are on order instead.
    int StockSign = 0;
    std::vector<LedgerLineKind> Lines;
    // The header's kept fields, and its Ret after TxnNumber in QuickBooks' order.
    std::vector<std::string> Kept;
    std::vector<std::string> Layout;
    // What the Ret holds after its lines ("#OpenAmount").
    std::vector<std::string> AfterLines;

    std::string RetName() const { return Type + "Ret"; }
    const LedgerLineKind* LineKind(const std::string& kind) const;
    // Whether the stand-in carries its ...ModRq: its lines are modified kind by kind.
    bool HasMod() const;

    static const LedgerForm& PurchaseOrder();
    static const LedgerForm& Check();
    static const LedgerForm& ItemReceipt();
    static const LedgerForm& VendorCredit();
    static const LedgerForm& JournalEntry();
    static const LedgerForm& Deposit();
    static const std::vector<const LedgerForm*>& All();
    static const LedgerForm* Named(const std::string& type);
};

}  // namespace tarn
