#include "qbsim/LedgerForm.h"

namespace tarn {

namespace {

// The expense and item lines of checks, item receipts and vendor credits
// (On-Screen Reference; the qbxmlops130 sample's ItemReceiptAdd and BillRet).
LedgerLineKind ExpenseLines() {
    return {"Expense",
            "ExpenseLineAdd",
            "ExpenseLineMod",
            "ExpenseLineRet",
            {"#AccountRef", "#Amount", "#Memo", "CustomerRef", "ClassRef", "BillableStatus", "SalesRepRef"},
            {"CustomerRef", "ClassRef", "BillableStatus", "SalesRepRef"}};
}

LedgerLineKind ItemLines() {
    return {"Item",
            "ItemLineAdd",
            "ItemLineMod",
            "ItemLineRet",
            {"#ItemRef", "InventorySiteRef", "InventorySiteLocationRef", "SerialNumber", "LotNumber", "#Desc",
             "#Quantity", "UnitOfMeasure", "#Cost", "#Amount", "CustomerRef", "ClassRef", "BillableStatus",
             "SalesRepRef"},
            {"InventorySiteRef", "InventorySiteLocationRef", "SerialNumber", "LotNumber", "UnitOfMeasure",
             "CustomerRef", "ClassRef", "BillableStatus", "OverrideItemAccountRef", "SalesRepRef"}};
}

LedgerLineKind JournalLines(const char* kind, const char* element) {
    return {kind,
            element,
            "JournalLineMod",
            element,
            {"#AccountRef", "#Amount", "#Memo", "#EntityRef", "ClassRef", "BillableStatus"},
            {"ClassRef", "BillableStatus"}};
}

}  // namespace

bool LedgerForm::HasMod() const {
    for (const LedgerLineKind& line : Lines)
        if (line.Mod.empty()) return false;
    return true;
}

const LedgerLineKind* LedgerForm::LineKind(const std::string& kind) const {
    for (const LedgerLineKind& line : Lines)
        if (line.Kind == kind) return &line;
    return nullptr;
}

const LedgerForm& LedgerForm::PurchaseOrder() {
    static const LedgerForm form = [] {
        LedgerForm f;
        f.Type = "PurchaseOrder";
        f.EntityRef = "VendorRef";
        f.EntityIsVendor = true;
        f.AmountName = "TotalAmount";
        f.Lines = {{"Order",
                    "PurchaseOrderLineAdd",
                    "PurchaseOrderLineMod",
                    "PurchaseOrderLineRet",
                    {"#ItemRef", "ManufacturerPartNumber", "#Desc", "#Quantity", "UnitOfMeasure", "#Rate", "ClassRef",
                     "#Amount", "InventorySiteLocationRef", "CustomerRef", "ServiceDate", "#ReceivedQuantity",
                     "#UnbilledQuantity", "#IsBilled", "#IsManuallyClosed", "Other1", "Other2"},
                    {"ManufacturerPartNumber", "UnitOfMeasure", "ClassRef", "InventorySiteLocationRef", "CustomerRef",
                     "ServiceDate", "OverrideItemAccountRef", "IsManuallyClosed", "Other1", "Other2"}}};
        f.Kept = {"ClassRef", "InventorySiteRef", "ShipToEntityRef", "TemplateRef", "VendorAddress", "ShipAddress",
                  "TermsRef", "DueDate", "ExpectedDate", "ShipMethodRef", "FOB", "IsManuallyClosed", "VendorMsg",
                  "IsToBePrinted", "IsToBeEmailed", "Other1", "Other2"};
        f.Layout = {"#Entity", "ClassRef", "InventorySiteRef", "ShipToEntityRef", "TemplateRef", "#TxnDate",
                    "#RefNumber", "VendorAddress", "#VendorAddressBlock", "ShipAddress", "#ShipAddressBlock",
                    "TermsRef", "DueDate", "ExpectedDate", "ShipMethodRef", "FOB", "#Amount", "#IsManuallyClosed",
                    "#IsFullyReceived", "#Memo", "VendorMsg", "IsToBePrinted", "IsToBeEmailed", "Other1", "Other2",
                    "#LinkedTxn"};
        return f;
    }();
    return form;
}

const LedgerForm& LedgerForm::Check() {
    static const LedgerForm form = [] {
        LedgerForm f;
        f.Type = "Check";
        f.EntityRef = "PayeeEntityRef";
        f.AccountRef = "AccountRef";
        f.AmountName = "Amount";
        f.StockSign = 1;
        f.Lines = {ExpenseLines(), ItemLines()};
        f.Kept = {"Address", "IsToBePrinted"};
        f.Layout = {"#Account", "#Entity", "#RefNumber", "#TxnDate", "#Amount", "#Memo", "Address", "#AddressBlock",
                    "IsToBePrinted", "#LinkedTxn"};
        return f;
    }();
    return form;
}

const LedgerForm& LedgerForm::ItemReceipt() {
    static const LedgerForm form = [] {
        LedgerForm f;
        f.Type = "ItemReceipt";
        f.EntityRef = "VendorRef";
        f.EntityIsVendor = true;
        f.AccountRef = "APAccountRef";
        f.DefaultAccountType = "AccountsPayable";
        f.AmountName = "TotalAmount";
        f.RefNumberLength = 20;
        f.StockSign = 1;
        f.Lines = {ExpenseLines(), ItemLines()};
        f.Layout = {"#Entity", "#Account", "#TxnDate", "#Amount", "#RefNumber", "#Memo", "#LinkedTxn"};
        return f;
    }();
    return form;
}

const LedgerForm& LedgerForm::VendorCredit() {
    static const LedgerForm form = [] {
        LedgerForm f;
        f.Type = "VendorCredit";
        f.EntityRef = "VendorRef";
        f.EntityIsVendor = true;
        f.AccountRef = "APAccountRef";
        f.DefaultAccountType = "AccountsPayable";
        f.AmountName = "CreditAmount";
        f.RefNumberLength = 20;
        f.VendorBalanceSign = -1;
        f.StockSign = -1;
        f.Lines = {ExpenseLines(), ItemLines()};
        // OpenAmount after the lines (the qbxmlops130 sample's VendorCreditRet).
        f.Layout = {"#Entity", "#Account", "#TxnDate", "#Amount", "#RefNumber", "#Memo", "#LinkedTxn"};
        f.AfterLines = {"#OpenAmount"};
        return f;
    }();
    return form;
}

const LedgerForm& LedgerForm::JournalEntry() {
    static const LedgerForm form = [] {
        LedgerForm f;
        f.Type = "JournalEntry";
        f.Lines = {JournalLines("Debit", "JournalDebitLine"), JournalLines("Credit", "JournalCreditLine")};
        f.Kept = {"IsAdjustment"};
        f.Layout = {"#TxnDate", "#RefNumber", "IsAdjustment"};
        return f;
    }();
    return form;
}

const LedgerForm& LedgerForm::Deposit() {
    static const LedgerForm form = [] {
        LedgerForm f;
        f.Type = "Deposit";
        f.AccountRef = "DepositToAccountRef";
        f.AmountName = "DepositTotal";
        f.RefNumberLength = 0;
        f.Lines = {{"Deposit",
                    "DepositLineAdd",
                    "DepositLineMod",
                    "DepositLineRet",
                    {"#PaymentTxn", "#EntityRef", "#AccountRef", "#Memo", "CheckNumber", "PaymentMethodRef", "ClassRef",
                     "#Amount"},
                    {"CheckNumber", "PaymentMethodRef", "ClassRef"}}};
        f.Layout = {"#TxnDate", "#Account", "#Memo", "#Amount"};
        return f;
    }();
    return form;
}

const std::vector<const LedgerForm*>& LedgerForm::All() {
    static const std::vector<const LedgerForm*> all = {&PurchaseOrder(), &Check(),        &ItemReceipt(),
                                                       &VendorCredit(),  &JournalEntry(), &Deposit()};
    return all;
}

const LedgerForm* LedgerForm::Named(const std::string& type) {
    for (const LedgerForm* form : All())
        if (form->Type == type) return form;
    return nullptr;
}

}  // namespace tarn
