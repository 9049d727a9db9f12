#include "qbosim/QboSeed.h"

#include <map>

#include "qbosim/QboBooks.h"
#include "qbosim/QboFault.h"
#include "qblink/OnlineAccountType.h"
#include "qbsim/CompanyLists.h"
#include "qbsim/ListStore.h"

namespace tarn {

namespace {

using IdMap = std::map<int64_t, std::string>;  // qbXML stand-in's row id -> QuickBooks Online Id

// An account type QuickBooks Online lacks becomes an other current asset.
std::string AccountType(const std::string& qbxmlType) {
    const char* online = OnlineAccountType::FromDesktop(qbxmlType);
    return online ? online : "Other Current Asset";
}

void Set(Json& doc, const char* key, const std::string& value) {
    if (!value.empty()) doc[key] = value;
}

void SetNumber(Json& doc, const char* key, const std::string& value) {
    if (value.empty()) return;
    try {
        doc[key] = std::stod(value);
    } catch (const std::exception&) {
    }
}

Json Address(const ListRecord& record, const std::string& aggregate) {
    Json address = Json::object();
    Set(address, "Line1", record.Value(aggregate + "/Addr1"));
    Set(address, "Line2", record.Value(aggregate + "/Addr2"));
    Set(address, "Line3", record.Value(aggregate + "/Addr3"));
    Set(address, "City", record.Value(aggregate + "/City"));
    Set(address, "CountrySubDivisionCode", record.Value(aggregate + "/State"));
    Set(address, "PostalCode", record.Value(aggregate + "/PostalCode"));
    Set(address, "Country", record.Value(aggregate + "/Country"));
    return address;
}

void Contact(Json& doc, const ListRecord& record, const std::string& address) {
    Set(doc, "CompanyName", record.Value("CompanyName"));
    Set(doc, "Title", record.Value("Salutation"));
    Set(doc, "GivenName", record.Value("FirstName"));
    Set(doc, "MiddleName", record.Value("MiddleName"));
    Set(doc, "FamilyName", record.Value("LastName"));
    if (!record.Value("Phone").empty()) doc["PrimaryPhone"] = {{"FreeFormNumber", record.Value("Phone")}};
    if (!record.Value("AltPhone").empty()) doc["AlternatePhone"] = {{"FreeFormNumber", record.Value("AltPhone")}};
    if (!record.Value("Fax").empty()) doc["Fax"] = {{"FreeFormNumber", record.Value("Fax")}};
    if (!record.Value("Email").empty()) doc["PrimaryEmailAddr"] = {{"Address", record.Value("Email")}};
    Json bill = Address(record, address);
    if (!bill.empty()) doc["BillAddr"] = std::move(bill);
    Json ship = Address(record, "ShipAddress");
    if (!ship.empty()) doc["ShipAddr"] = std::move(ship);
    Set(doc, "Notes", record.Value("Notes"));
}

// The QuickBooks Online Id of the element a reference field of `record` names.
void Ref(Json& doc, const char* key, ListStore& list, const ListRecord& record, const std::string& path,
         const IdMap& ids) {
    const std::optional<ListRecord> named = list.FollowRef(record, path);
    if (!named) return;
    auto it = ids.find(named->Id);
    if (it != ids.end()) doc[key] = {{"value", it->second}};
}

class Copier {
public:
    explicit Copier(QboBooks& books) : books_(books) {}

    // Copies every element of a list through `make`, parents before their children.
    void Copy(ListStore& list, const char* entity, IdMap& ids,
              const std::function<bool(const ListRecord&, Json&)>& make) {
        ListFilter all;
        all.Active = -1;
        for (const ListRecord& record : list.Page(all, "", ListStore::NoLimit)) {
            Json doc = Json::object();
            if (!make(record, doc)) continue;
            if (record.ParentId != 0) {
                auto parent = ids.find(record.ParentId);
                if (parent == ids.end()) continue;
                doc["ParentRef"] = {{"value", parent->second}};
            }
            doc["Active"] = record.IsActive;
            try {
                ids[record.Id] = QboJson::Text(books_.Create(*QboEntityKind::Named(entity), doc), "Id");
            } catch (const QboFault&) {
                // An element QuickBooks Online would refuse (an item without an income account) is left out.
            }
        }
    }

private:
    QboBooks& books_;
};

Json CompanyInfo(const std::string& name, int64_t now) {
    const std::string date = QboJson::Date(now);
    const std::string time = QboJson::DateTime(now);
    Json address = {{"Id", "1"}, {"Line1", "100 Main Street"}, {"City", "Mountain View"},
                    {"CountrySubDivisionCode", "CA"}, {"PostalCode", "94043"}, {"Country", "US"}};
    return Json{{"CompanyName", name},
                {"LegalName", name},
                {"CompanyAddr", address},
                {"CustomerCommunicationAddr", address},
                {"LegalAddr", address},
                {"PrimaryPhone", {{"FreeFormNumber", "(650) 555-0100"}}},
                {"CompanyStartDate", date},
                {"FiscalYearStartMonth", "January"},
                {"Country", "US"},
                {"Email", {{"Address", "books@example.com"}}},
                {"WebAddr", Json::object()},
                {"SupportedLanguages", "en"},
                {"NameValue", Json::array({{{"Name", "OfferingSku"}, {"Value", "QuickBooks Online Plus"}},
                                           {{"Name", "NeoEnabled"}, {"Value", "true"}},
                                           {{"Name", "SubscriptionStatus"}, {"Value", "PAID"}}})},
                {"domain", "QBO"},
                {"sparse", false},
                {"Id", "1"},
                {"SyncToken", "0"},
                {"MetaData", {{"CreateTime", time}, {"LastUpdatedTime", time}}}};
}

Json Preferences(int64_t now) {
    const std::string time = QboJson::DateTime(now);
    return Json{{"AccountingInfoPrefs",
                 {{"FirstMonthOfFiscalYear", "January"}, {"UseAccountNumbers", true}, {"TaxYearMonth", "January"},
                  {"ClassTrackingPerTxn", false}, {"TrackDepartments", false}, {"CustomerTerminology", "Customers"},
                  {"ClassTrackingPerTxnLine", true}}},
                {"ProductAndServicesPrefs",
                 {{"ForSales", true}, {"ForPurchase", true}, {"QuantityWithPriceAndRate", true},
                  {"QuantityOnHand", true}}},
                {"SalesFormsPrefs",
                 {{"CustomTxnNumbers", false}, {"AllowDeposit", false}, {"AllowDiscount", true},
                  {"AllowEstimates", true}, {"AllowShipping", false}, {"AllowServiceDate", false},
                  {"AutoApplyCredit", true}, {"AutoApplyPayments", true}, {"ETransactionEnabledStatus", "NotApplicable"}}},
                {"VendorAndPurchasesPrefs", {{"TrackingByCustomer", true}, {"BillableExpenseTracking", true}}},
                {"TimeTrackingPrefs", {{"UseServices", true}, {"BillCustomers", true}, {"WorkWeekStartDate", "Monday"}}},
                {"TaxPrefs", {{"UsingSalesTax", false}}},
                {"CurrencyPrefs", {{"HomeCurrency", {{"value", "USD"}}}, {"MultiCurrencyEnabled", false}}},
                {"ReportPrefs", {{"ReportBasis", "Accrual"}, {"CalcAgingReportFromTxnDate", false}}},
                {"domain", "QBO"},
                {"sparse", false},
                {"Id", "1"},
                {"SyncToken", "0"},
                {"MetaData", {{"CreateTime", time}, {"LastUpdatedTime", time}}}};
}

}  // namespace

void QboSeed::Ensure(QboStore& store, int64_t now) {
    if (store.HasAny("CompanyInfo")) return;
    CompanyFile& file = store.File();
    std::string name = file.Meta("CompanyName");
    if (name.empty()) name = "Tarn Sample Company";
    store.Put("CompanyInfo", "", "", CompanyInfo(name, now));
    store.Put("Preferences", "", "", Preferences(now));
    const std::string time = QboJson::DateTime(now);
    for (const auto& [id, taxable] : {std::pair<const char*, bool>{"TAX", true}, {"NON", false}}) {
        store.Put("TaxCode", "TaxCode", id,
                  Json{{"Name", id}, {"Description", taxable ? "Taxable sales" : "Non-taxable sales"},
                       {"Active", true}, {"Taxable", taxable}, {"TaxGroup", false}, {"domain", "QBO"},
                       {"sparse", false}, {"Id", id}, {"SyncToken", "0"},
                       {"MetaData", {{"CreateTime", time}, {"LastUpdatedTime", time}}}});
    }
    QboBooks books(store, [now] { return now; });
    for (const auto& [method, type] : {std::pair<const char*, const char*>{"Cash", "NON_CREDIT_CARD"},
                                       {"Check", "NON_CREDIT_CARD"}, {"Visa", "CREDIT_CARD"}})
        books.Create(*QboEntityKind::Named("PaymentMethod"), Json{{"Name", method}, {"Type", type}});

    CompanyLists lists(file);
    Copier copier(books);
    IdMap terms, classes, accounts, customers, vendors, items, taxCodes;
    copier.Copy(lists.Of(ListKind::StandardTerms()), "Term", terms, [](const ListRecord& record, Json& doc) {
        doc["Name"] = record.Name;
        const std::string due = record.Value("StdDueDays");
        doc["DueDays"] = due.empty() ? 0 : std::stoll(due);
        const std::string discountDays = record.Value("StdDiscountDays");
        if (!discountDays.empty()) doc["DiscountDays"] = std::stoll(discountDays);
        SetNumber(doc, "DiscountPercent", record.Value("DiscountPct"));
        return true;
    });
    copier.Copy(lists.Of(ListKind::Class()), "Class", classes, [](const ListRecord& record, Json& doc) {
        doc["Name"] = record.Name;
        return true;
    });
    copier.Copy(lists.Accounts(), "Account", accounts, [](const ListRecord& record, Json& doc) {
        doc["Name"] = record.Name;
        doc["AccountType"] = AccountType(record.Value("AccountType"));
        Set(doc, "AcctNum", record.Value("AccountNumber"));
        Set(doc, "Description", record.Value("Desc"));
        return true;
    });
    ListStore& taxList = lists.Of(ListKind::SalesTaxCode());
    ListFilter all;
    all.Active = -1;
    for (const ListRecord& code : taxList.Page(all, "", ListStore::NoLimit))
        taxCodes[code.Id] = code.Value("IsTaxable") == "true" ? "TAX" : "NON";
    ListStore& customerList = lists.Customers();
    copier.Copy(customerList, "Customer", customers, [&](const ListRecord& record, Json& doc) {
        doc["DisplayName"] = record.Name;
        Contact(doc, record, "BillAddress");
        Ref(doc, "SalesTermRef", customerList, record, "TermsRef", terms);
        Ref(doc, "DefaultTaxCodeRef", customerList, record, "SalesTaxCodeRef", taxCodes);
        return true;
    });
    ListStore& vendorList = lists.Vendors();
    copier.Copy(vendorList, "Vendor", vendors, [&](const ListRecord& record, Json& doc) {
        doc["DisplayName"] = record.Name;
        Contact(doc, record, "VendorAddress");
        Set(doc, "PrintOnCheckName", record.Value("NameOnCheck"));
        Set(doc, "AcctNum", record.Value("AccountNumber"));
        Set(doc, "TaxIdentifier", record.Value("VendorTaxIdent"));
        doc["Vendor1099"] = record.Value("IsVendorEligibleFor1099") == "true";
        Ref(doc, "TermRef", vendorList, record, "TermsRef", terms);
        return true;
    });
    ListStore& itemList = lists.Items();
    copier.Copy(itemList, "Item", items, [&](const ListRecord& record, Json& doc) {
        doc["Name"] = record.Name;
        const std::optional<ListRecord> taxCode = itemList.FollowRef(record, "SalesTaxCodeRef");
        doc["Taxable"] = taxCode && taxCode->Value("IsTaxable") == "true";
        if (record.Type == "Inventory") {
            doc["Type"] = "Inventory";
            Set(doc, "Description", record.Value("SalesDesc"));
            SetNumber(doc, "UnitPrice", record.Value("SalesPrice"));
            Set(doc, "PurchaseDesc", record.Value("PurchaseDesc"));
            SetNumber(doc, "PurchaseCost", record.Value("PurchaseCost"));
            Ref(doc, "IncomeAccountRef", itemList, record, "IncomeAccountRef", accounts);
            Ref(doc, "ExpenseAccountRef", itemList, record, "COGSAccountRef", accounts);
            Ref(doc, "AssetAccountRef", itemList, record, "AssetAccountRef", accounts);
            SetNumber(doc, "QtyOnHand", record.Value("QuantityOnHand"));
            doc["InvStartDate"] = QboJson::Date(record.TimeCreated);
            return true;
        }
        if (record.Type != "Service" && record.Type != "NonInventory" && record.Type != "OtherCharge") return false;
        doc["Type"] = record.Type == "Service" ? "Service" : "NonInventory";
        Set(doc, "Description", record.Value("SalesOrPurchase/Desc"));
        SetNumber(doc, "UnitPrice", record.Value("SalesOrPurchase/Price"));
        Ref(doc, "IncomeAccountRef", itemList, record, "SalesOrPurchase/AccountRef", accounts);
        return true;
    });
}

}  // namespace tarn
