#include "qbo/QboEntity.h"

#include <map>

namespace tarn {

// Field names on the QuickBooks Online side are those of Intuit's published
// Accounting API reference (Customer, Vendor, Employee, Account, Item,
// Invoice, SalesReceipt, CreditMemo, Estimate, Payment, Class, Term,
// TaxCode, PaymentMethod); the qbXML side follows the qbXML 3.0 messages.
namespace {

using K = FieldKind;

std::vector<QboField> PersonFields(bool customer) {
    std::vector<QboField> fields = {
        {"CompanyName", "CompanyName"},
        {"Salutation", "Title"},
        {"FirstName", "GivenName"},
        {"MiddleName", "MiddleName"},
        {"LastName", "FamilyName"},
    };
    if (customer) {
        fields.push_back({"BillAddress", "BillAddr", K::Address});
        fields.push_back({"ShipAddress", "ShipAddr", K::Address});
    } else {
        fields.push_back({"VendorAddress", "BillAddr", K::Address});
    }
    fields.push_back({"Phone", "PrimaryPhone.FreeFormNumber"});
    fields.push_back({"AltPhone", "AlternatePhone.FreeFormNumber"});
    fields.push_back({"Fax", "Fax.FreeFormNumber"});
    fields.push_back({"Email", "PrimaryEmailAddr.Address"});
    if (customer) {
        fields.push_back({"TermsRef", "SalesTermRef", K::Ref, "Term"});
        fields.push_back({"Balance", "Balance", K::Amount, "", false});
        fields.push_back({"TotalBalance", "BalanceWithJobs", K::Amount, "", false});
        fields.push_back({"ResaleNumber", "ResaleNum"});
        fields.push_back({"PreferredPaymentMethodRef", "PaymentMethodRef", K::Ref, "PaymentMethod"});
        fields.push_back({"Notes", "Notes"});
    } else {
        fields.push_back({"NameOnCheck", "PrintOnCheckName"});
        fields.push_back({"AccountNumber", "AcctNum"});
        fields.push_back({"TermsRef", "TermRef", K::Ref, "Term"});
        fields.push_back({"IsVendorEligibleFor1099", "Vendor1099", K::Bool});
        fields.push_back({"Balance", "Balance", K::Amount, "", false});
    }
    return fields;
}

std::vector<QboField> SalesHeader(const std::string& kind) {
    std::vector<QboField> fields = {
        {"CustomerRef", "CustomerRef", K::Ref, "Customer"},
        {"ClassRef", "ClassRef", K::Ref, "Class"},
        {"TxnDate", "TxnDate"},
        {"RefNumber", "DocNumber"},
        {"BillAddress", "BillAddr", K::Address},
        {"ShipAddress", "ShipAddr", K::Address},
    };
    if (kind == "Invoice" || kind == "Estimate") {
        fields.push_back({"PONumber", "PONumber"});
        fields.push_back({"TermsRef", "SalesTermRef", K::Ref, "Term"});
        fields.push_back({"DueDate", kind == "Invoice" ? "DueDate" : "ExpirationDate"});
    }
    if (kind == "SalesReceipt") {
        fields.push_back({"PaymentMethodRef", "PaymentMethodRef", K::Ref, "PaymentMethod"});
        fields.push_back({"DepositToAccountRef", "DepositToAccountRef", K::Ref, "Account"});
    }
    fields.push_back({"ShipDate", "ShipDate"});
    // Figures the gateway works out from the entity (see QboTxnFigures).
    fields.push_back({"Subtotal", "_Subtotal", K::Amount, "", false});
    fields.push_back({"SalesTaxTotal", "TxnTaxDetail.TotalTax", K::Amount, "", false});
    if (kind == "Invoice") {
        fields.push_back({"AppliedAmount", "_AppliedAmount", K::Amount, "", false});
        fields.push_back({"BalanceRemaining", "Balance", K::Amount, "", false});
    }
    if (kind == "SalesReceipt" || kind == "Estimate") fields.push_back({"TotalAmount", "TotalAmt", K::Amount, "", false});
    if (kind == "CreditMemo") fields.push_back({"CreditRemaining", "RemainingCredit", K::Amount, "", false});
    fields.push_back({"Memo", "PrivateNote"});
    if (kind == "Invoice") fields.push_back({"IsPaid", "_IsPaid", K::Bool, "", false});
    fields.push_back({"CustomerMsgRef", "CustomerMemo.value", K::Text, "", false});
    return fields;
}

const std::vector<QboField> kSalesLine = {
    {"ItemRef", "SalesItemLineDetail.ItemRef", K::Ref, "Item"},
    {"Desc", "Description"},
    {"Quantity", "SalesItemLineDetail.Qty", K::Number},
    {"Rate", "SalesItemLineDetail.UnitPrice", K::Amount},
    {"ClassRef", "SalesItemLineDetail.ClassRef", K::Ref, "Class"},
    {"Amount", "Amount", K::Amount},
    {"ServiceDate", "SalesItemLineDetail.ServiceDate"},
    {"SalesTaxCodeRef", "SalesItemLineDetail.TaxCodeRef", K::Ref, "TaxCode"},
};

const std::vector<QboField> kExpenseLine = {
    {"AccountRef", "AccountBasedExpenseLineDetail.AccountRef", K::Ref, "Account"},
    {"Amount", "Amount", K::Amount},
    {"Memo", "Description"},
    {"CustomerRef", "AccountBasedExpenseLineDetail.CustomerRef", K::Ref, "Customer"},
    {"ClassRef", "AccountBasedExpenseLineDetail.ClassRef", K::Ref, "Class"},
};

// Items bought: a bill's ItemLine (Cost) and a purchase order's line (Rate).
std::vector<QboField> ItemExpenseLine(const char* price) {
    return {
        {"ItemRef", "ItemBasedExpenseLineDetail.ItemRef", K::Ref, "Item"},
        {"Desc", "Description"},
        {"Quantity", "ItemBasedExpenseLineDetail.Qty", K::Number},
        {price, "ItemBasedExpenseLineDetail.UnitPrice", K::Amount},
        {"Amount", "Amount", K::Amount},
        {"CustomerRef", "ItemBasedExpenseLineDetail.CustomerRef", K::Ref, "Customer"},
        {"ClassRef", "ItemBasedExpenseLineDetail.ClassRef", K::Ref, "Class"},
    };
}

const std::vector<QboField> kBillItemLine = ItemExpenseLine("Cost");
const std::vector<QboField> kOrderLine = ItemExpenseLine("Rate");
const std::vector<QboField> kAppliedAdd = {
    {"TxnID", "LinkedTxn.0.TxnId"},
    {"PaymentAmount", "Amount", K::Amount},
};
const std::vector<QboField> kAppliedRet = {
    {"TxnID", "LinkedTxn.0.TxnId"},
    {"TxnType", "LinkedTxn.0.TxnType"},
    {"Amount", "Amount", K::Amount},
};

const std::vector<QboField> kJournalLine = {
    {"AccountRef", "JournalEntryLineDetail.AccountRef", K::Ref, "Account"},
    {"Amount", "Amount", K::Amount},
    {"Memo", "Description"},
    {"ClassRef", "JournalEntryLineDetail.ClassRef", K::Ref, "Class"},
};

// A journal entry's debit or credit line: a JournalEntryLineDetail line
// told apart by its PostingType.
QboLineKind JournalLine(const char* element, const char* posting) {
    QboLineKind kind{element, element, "", "JournalEntryLineDetail", "", &kJournalLine};
    kind.FixedPath = "JournalEntryLineDetail.PostingType";
    kind.FixedValue = posting;
    return kind;
}

QboLineKind SalesLine(const std::string& kind) {
    return {kind + "LineAdd", kind + "LineRet", kind + "LineMod", "SalesItemLineDetail", "", &kSalesLine, nullptr,
            "SalesItemLineDetail.Qty", "SalesItemLineDetail.UnitPrice"};
}

QboLineKind Applied(const std::string& to) {
    return {"AppliedToTxnAdd", "AppliedToTxnRet", "", "", to, &kAppliedAdd, &kAppliedRet};
}

QboEntity List(std::string desktop, std::string qbo, std::vector<QboField> fields, bool hierarchical = false,
               bool fullName = true) {
    QboEntity entity;
    entity.Desktop = std::move(desktop);
    entity.Qbo = std::move(qbo);
    entity.Resource = entity.Qbo;
    for (char& c : entity.Resource) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    entity.Hierarchical = hierarchical;
    entity.HasFullName = fullName;
    entity.Fields = std::move(fields);
    return entity;
}

QboEntity Item(std::string desktop, std::string type, bool inventory) {
    std::vector<QboField> fields;
    if (inventory) {
        fields = {
            {"SalesDesc", "Description"},
            {"SalesPrice", "UnitPrice", K::Amount},
            {"IncomeAccountRef", "IncomeAccountRef", K::Ref, "Account"},
            {"PurchaseDesc", "PurchaseDesc"},
            {"PurchaseCost", "PurchaseCost", K::Amount},
            {"COGSAccountRef", "ExpenseAccountRef", K::Ref, "Account"},
            {"AssetAccountRef", "AssetAccountRef", K::Ref, "Account"},
            {"QuantityOnHand", "QtyOnHand", K::Number},
            {"InventoryDate", "InvStartDate"},
        };
    } else {
        fields = {
            {"SalesOrPurchase/Desc", "Description"},
            {"SalesOrPurchase/Price", "UnitPrice", K::Amount},
            {"SalesOrPurchase/AccountRef", "IncomeAccountRef", K::Ref, "Account"},
            {"SalesAndPurchase/SalesDesc", "Description"},
            {"SalesAndPurchase/SalesPrice", "UnitPrice", K::Amount},
            {"SalesAndPurchase/IncomeAccountRef", "IncomeAccountRef", K::Ref, "Account"},
            {"SalesAndPurchase/PurchaseDesc", "PurchaseDesc"},
            {"SalesAndPurchase/PurchaseCost", "PurchaseCost", K::Amount},
            {"SalesAndPurchase/ExpenseAccountRef", "ExpenseAccountRef", K::Ref, "Account"},
        };
    }
    QboEntity entity = List(std::move(desktop), "Item", std::move(fields), true);
    entity.ItemType = std::move(type);
    return entity;
}

QboEntity Sales(const std::string& kind) {
    QboEntity entity = List(kind, kind, SalesHeader(kind));
    entity.IsTxn = true;
    entity.Lines = {SalesLine(kind)};
    entity.EntityRefField = "CustomerRef";
    return entity;
}

QboEntity Purchase(const std::string& desktop, const std::string& qbo, std::vector<QboField> fields,
                   std::vector<QboLineKind> lines) {
    QboEntity entity = List(desktop, qbo, std::move(fields));
    entity.IsTxn = true;
    entity.Lines = std::move(lines);
    entity.EntityRefField = "VendorRef";
    return entity;
}

const std::map<std::string, QboEntity>& Table() {
    static const std::map<std::string, QboEntity> table = [] {
        std::map<std::string, QboEntity> rows;
        const auto add = [&](QboEntity entity) { rows.emplace(entity.Desktop, std::move(entity)); };
        add(List("Customer", "Customer", PersonFields(true), true));
        add(List("Vendor", "Vendor", PersonFields(false), false, false));
        add(List("Employee", "Employee",
                 {{"FirstName", "GivenName"},
                  {"MiddleName", "MiddleName"},
                  {"LastName", "FamilyName"},
                  {"EmployeeAddress", "PrimaryAddr", K::Address},
                  {"Phone", "PrimaryPhone.FreeFormNumber"},
                  {"Email", "PrimaryEmailAddr.Address"},
                  {"SSN", "SSN"},
                  {"HiredDate", "HiredDate"},
                  {"ReleasedDate", "ReleasedDate"}},
                 false, false));
        add(List("Account", "Account",
                 {{"AccountType", "AccountType"},
                  {"AccountNumber", "AcctNum"},
                  {"Desc", "Description"},
                  {"Balance", "CurrentBalance", K::Amount, "", false},
                  {"TotalBalance", "CurrentBalanceWithSubAccounts", K::Amount, "", false}},
                 true));
        add(List("Class", "Class", {}, true));
        add(List("StandardTerms", "Term",
                 {{"StdDueDays", "DueDays", K::Number},
                  {"StdDiscountDays", "DiscountDays", K::Number},
                  {"DiscountPct", "DiscountPercent", K::Number}},
                 false, false));
        add(List("SalesTaxCode", "TaxCode", {{"IsTaxable", "Taxable", K::Bool}, {"Desc", "Description"}}, false,
                 false));
        add(List("PaymentMethod", "PaymentMethod", {{"PaymentMethodType", "Type"}}, false, false));
        add(Item("ItemService", "Service", false));
        add(Item("ItemNonInventory", "NonInventory", false));
        add(Item("ItemInventory", "Inventory", true));
        for (const char* kind : {"Invoice", "SalesReceipt", "CreditMemo", "Estimate"}) add(Sales(kind));
        QboEntity payment = List("ReceivePayment", "Payment",
                                 {{"CustomerRef", "CustomerRef", K::Ref, "Customer"},
                                  {"ARAccountRef", "ARAccountRef", K::Ref, "Account"},
                                  {"TxnDate", "TxnDate"},
                                  {"RefNumber", "PaymentRefNum"},
                                  {"TotalAmount", "TotalAmt", K::Amount},
                                  {"PaymentMethodRef", "PaymentMethodRef", K::Ref, "PaymentMethod"},
                                  {"Memo", "PrivateNote"},
                                  {"DepositToAccountRef", "DepositToAccountRef", K::Ref, "Account"},
                                  {"UnusedPayment", "UnappliedAmt", K::Amount, "", false}});
        payment.IsTxn = true;
        payment.EntityRefField = "CustomerRef";
        payment.RefNumberField = "PaymentRefNum";
        payment.Lines = {Applied("Invoice")};
        add(std::move(payment));
        const QboLineKind expense{"ExpenseLineAdd", "ExpenseLineRet", "", "AccountBasedExpenseLineDetail", "",
                                  &kExpenseLine};
        const QboLineKind billItem{"ItemLineAdd", "ItemLineRet", "", "ItemBasedExpenseLineDetail", "", &kBillItemLine,
                                   nullptr, "ItemBasedExpenseLineDetail.Qty", "ItemBasedExpenseLineDetail.UnitPrice"};
        add(Purchase("Bill", "Bill",
                     {{"VendorRef", "VendorRef", K::Ref, "Vendor"},
                      {"APAccountRef", "APAccountRef", K::Ref, "Account"},
                      {"TxnDate", "TxnDate"},
                      {"DueDate", "DueDate"},
                      {"AmountDue", "TotalAmt", K::Amount, "", false},
                      {"RefNumber", "DocNumber"},
                      {"TermsRef", "SalesTermRef", K::Ref, "Term"},
                      {"Memo", "PrivateNote"},
                      {"IsPaid", "_IsPaid", K::Bool, "", false},
                      {"OpenAmount", "Balance", K::Amount, "", false}},
                     {expense, billItem}));
        add(Purchase("PurchaseOrder", "PurchaseOrder",
                     {{"VendorRef", "VendorRef", K::Ref, "Vendor"},
                      {"ClassRef", "ClassRef", K::Ref, "Class"},
                      {"TxnDate", "TxnDate"},
                      {"RefNumber", "DocNumber"},
                      {"VendorAddress", "VendorAddr", K::Address},
                      {"ShipAddress", "ShipAddr", K::Address},
                      {"DueDate", "DueDate"},
                      {"TotalAmount", "TotalAmt", K::Amount, "", false},
                      {"Memo", "PrivateNote"}},
                     {{"PurchaseOrderLineAdd", "PurchaseOrderLineRet", "", "ItemBasedExpenseLineDetail", "",
                       &kOrderLine, nullptr, "ItemBasedExpenseLineDetail.Qty",
                       "ItemBasedExpenseLineDetail.UnitPrice"}}));
        QboEntity check = Purchase("BillPaymentCheck", "BillPayment",
                                   {{"PayeeEntityRef", "VendorRef", K::Ref, "Vendor"},
                                    {"APAccountRef", "APAccountRef", K::Ref, "Account"},
                                    {"TxnDate", "TxnDate"},
                                    {"BankAccountRef", "CheckPayment.BankAccountRef", K::Ref, "Account"},
                                    {"Amount", "TotalAmt", K::Amount, "", false},
                                    {"RefNumber", "DocNumber"},
                                    {"Memo", "PrivateNote"}},
                                   {Applied("Bill")});
        add(std::move(check));
        QboEntity paid = Purchase("Check", "Purchase",
                                  {{"AccountRef", "AccountRef", K::Ref, "Account"},
                                   {"PayeeEntityRef", "EntityRef", K::Ref, "Vendor"},
                                   {"RefNumber", "DocNumber"},
                                   {"TxnDate", "TxnDate"},
                                   {"Amount", "TotalAmt", K::Amount, "", false},
                                   {"Memo", "PrivateNote"}},
                                  {expense, billItem});
        paid.EntityRefField = "EntityRef";
        paid.Fixed = {{"PaymentType", "Check"}};
        add(std::move(paid));
        QboEntity journal = List("JournalEntry", "JournalEntry",
                                 {{"TxnDate", "TxnDate"},
                                  {"RefNumber", "DocNumber"},
                                  {"Memo", "PrivateNote"},
                                  {"IsAdjustment", "Adjustment", K::Bool}});
        journal.IsTxn = true;
        journal.Lines = {JournalLine("JournalDebitLine", "Debit"), JournalLine("JournalCreditLine", "Credit")};
        add(std::move(journal));
        for (const char* sparse : {"Customer", "Vendor", "ItemService", "ItemNonInventory", "ItemInventory", "Invoice",
                                   "CreditMemo", "Estimate"})
            rows.at(sparse).Update = QboUpdate::Sparse;
        // Intuit's reference documents only a full update of these (and a
        // client library's tests see a sparse one of a Class refused).
        for (const char* full : {"Account", "Class", "StandardTerms", "PaymentMethod"})
            rows.at(full).Update = QboUpdate::Full;
        return rows;
    }();
    return table;
}

}  // namespace

const QboEntity* QboEntity::Find(const std::string& desktop) {
    auto found = Table().find(desktop);
    return found == Table().end() ? nullptr : &found->second;
}

const QboEntity* QboEntity::ForDelType(const std::string& delType) {
    if (delType == "ItemOtherCharge" || delType == "ItemDiscount" || delType == "ItemSubtotal") return nullptr;
    return Find(delType);
}

std::vector<const QboEntity*> QboEntity::Items() {
    return {Find("ItemService"), Find("ItemNonInventory"), Find("ItemInventory")};
}

}  // namespace tarn
