#include "qbosim/QboEntityKind.h"

#include "util/StringUtil.h"

namespace tarn {

namespace {

using Category = QboEntityKind::Category;
using Ref = QboEntityKind::Ref;

std::vector<Ref> SalesRefs() {
    return {{"CustomerRef", "Customer"},
            {"SalesTermRef", "Term"},
            {"ClassRef", "Class"},
            {"DepositToAccountRef", "Account"},
            {"PaymentMethodRef", "PaymentMethod"},
            {"Line[].SalesItemLineDetail.ItemRef", "Item"},
            {"Line[].SalesItemLineDetail.TaxCodeRef", "TaxCode"},
            {"Line[].SalesItemLineDetail.ClassRef", "Class"},
            {"Line[].DiscountLineDetail.DiscountAccountRef", "Account"}};
}

std::vector<Ref> PurchaseRefs() {
    return {{"VendorRef", "Vendor"},
            {"APAccountRef", "Account"},
            {"SalesTermRef", "Term"},
            {"Line[].AccountBasedExpenseLineDetail.AccountRef", "Account"},
            {"Line[].AccountBasedExpenseLineDetail.CustomerRef", "Customer"},
            {"Line[].ItemBasedExpenseLineDetail.ItemRef", "Item"},
            {"Line[].ItemBasedExpenseLineDetail.CustomerRef", "Customer"}};
}

QboEntityKind List(std::string name, std::string nameField, std::string scope, std::string subFlag,
                   std::string refWord, bool refNamed, std::vector<Ref> refs) {
    QboEntityKind kind;
    kind.Name = std::move(name);
    kind.Kind = Category::NameList;
    kind.NameField = std::move(nameField);
    kind.NameScope = std::move(scope);
    kind.SubFlag = std::move(subFlag);
    kind.RefWord = std::move(refWord);
    kind.RefNamed = refNamed;
    kind.Refs = std::move(refs);
    return kind;
}

QboEntityKind Transaction(std::string name, std::string party, std::vector<Ref> refs) {
    QboEntityKind kind;
    kind.Name = std::move(name);
    kind.Kind = Category::Transaction;
    kind.RefWord = "Transactions";
    kind.RefNamed = false;
    kind.Party = std::move(party);
    kind.Refs = std::move(refs);
    return kind;
}

QboEntityKind Single(std::string name) {
    QboEntityKind kind;
    kind.Name = std::move(name);
    kind.Kind = Category::Singleton;
    kind.RefNamed = false;
    return kind;
}

}  // namespace

const std::vector<QboEntityKind>& QboEntityKind::All() {
    static const std::vector<QboEntityKind> kinds = [] {
        std::vector<QboEntityKind> all;
        all.push_back(List("Customer", "DisplayName", "Names", "Job", "Names", true,
                           {{"ParentRef", "Customer"},
                            {"SalesTermRef", "Term"},
                            {"DefaultTaxCodeRef", "TaxCode"},
                            {"PaymentMethodRef", "PaymentMethod"}}));
        all.push_back(List("Vendor", "DisplayName", "Names", "", "Names", true, {{"TermRef", "Term"}}));
        all.push_back(List("Employee", "DisplayName", "Names", "", "Names", true, {}));
        all.push_back(List("Account", "Name", "Account", "SubAccount", "Accounts", true, {{"ParentRef", "Account"}}));
        all.push_back(List("Item", "Name", "Item", "SubItem", "Items", true,
                           {{"ParentRef", "Item"},
                            {"IncomeAccountRef", "Account"},
                            {"ExpenseAccountRef", "Account"},
                            {"AssetAccountRef", "Account"},
                            {"SalesTaxCodeRef", "TaxCode"},
                            {"PrefVendorRef", "Vendor"}}));
        all.push_back(List("Class", "Name", "Class", "SubClass", "Classes", true, {{"ParentRef", "Class"}}));
        all.push_back(List("Term", "Name", "Term", "", "Terms", false, {}));
        all.push_back(List("TaxCode", "Name", "TaxCode", "", "TaxCodes", false, {}));
        all.push_back(List("PaymentMethod", "Name", "PaymentMethod", "", "PaymentMethods", true, {}));
        all.push_back(Single("CompanyInfo"));
        all.push_back(Single("Preferences"));
        all.push_back(Transaction("Invoice", "CustomerRef", SalesRefs()));
        all.push_back(Transaction("SalesReceipt", "CustomerRef", SalesRefs()));
        all.push_back(Transaction("CreditMemo", "CustomerRef", SalesRefs()));
        all.push_back(Transaction("Estimate", "CustomerRef", SalesRefs()));
        all.push_back(Transaction("Payment", "CustomerRef",
                                  {{"CustomerRef", "Customer"},
                                   {"DepositToAccountRef", "Account"},
                                   {"PaymentMethodRef", "PaymentMethod"}}));
        all.push_back(Transaction("PurchaseOrder", "VendorRef", PurchaseRefs()));
        all.push_back(Transaction("Bill", "VendorRef", PurchaseRefs()));
        all.push_back(Transaction("Purchase", "AccountRef",
                                  {{"AccountRef", "Account"},
                                   {"EntityRef", "Vendor"},
                                   {"Line[].AccountBasedExpenseLineDetail.AccountRef", "Account"},
                                   {"Line[].AccountBasedExpenseLineDetail.CustomerRef", "Customer"},
                                   {"Line[].ItemBasedExpenseLineDetail.ItemRef", "Item"},
                                   {"Line[].ItemBasedExpenseLineDetail.CustomerRef", "Customer"}}));
        all.push_back(Transaction("JournalEntry", "",
                                  {{"Line[].JournalEntryLineDetail.AccountRef", "Account"},
                                   {"Line[].JournalEntryLineDetail.ClassRef", "Class"}}));
        all.push_back(Transaction("BillPayment", "VendorRef",
                                  {{"VendorRef", "Vendor"},
                                   {"CheckPayment.BankAccountRef", "Account"},
                                   {"CreditCardPayment.CCAccountRef", "Account"}}));
        return all;
    }();
    return kinds;
}

const QboEntityKind* QboEntityKind::Named(std::string_view name) {
    for (const QboEntityKind& kind : All())
        if (EqualsNoCase(kind.Name, name)) return &kind;
    return nullptr;
}

}  // namespace tarn
