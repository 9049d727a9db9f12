#include "qbsim/ListKind.h"

namespace tarn {

namespace {

using Type = ListKind::FieldType;
using Field = ListKind::Field;

Field Text(const std::string& path, size_t length) { return {path, Type::Text, length, "", false}; }
Field Of(const std::string& path, Type type) { return {path, type, 0, "", false}; }
Field Ref(const std::string& path, const std::string& target) { return {path, Type::Ref, 0, target, false}; }

void AddAddress(std::vector<Field>& fields, const std::string& aggregate) {
    for (const char* line : {"Addr1", "Addr2", "Addr3", "Addr4", "Addr5"}) fields.push_back(Text(aggregate + "/" + line, 41));
    fields.push_back(Text(aggregate + "/City", 31));
    fields.push_back(Text(aggregate + "/State", 21));
    fields.push_back(Text(aggregate + "/PostalCode", 13));
    fields.push_back(Text(aggregate + "/Country", 31));
    fields.push_back(Text(aggregate + "/Note", 41));
    fields.push_back({aggregate + "Block", Type::AddressBlock, 0, aggregate, false});
}

// Names and telephone fields customers and vendors share, up to AltContact.
void AddContact(std::vector<Field>& fields, const std::string& address) {
    fields.push_back(Text("CompanyName", 41));
    fields.push_back(Text("Salutation", 15));
    fields.push_back(Text("FirstName", 25));
    fields.push_back(Text("MiddleName", 5));
    fields.push_back(Text("LastName", 25));
    AddAddress(fields, address);
    if (address == "BillAddress") AddAddress(fields, "ShipAddress");
    for (const char* phone : {"Phone", "AltPhone", "Fax"}) fields.push_back(Text(phone, 21));
    fields.push_back(Text("Email", 1023));
    fields.push_back(Text("Contact", 41));
    fields.push_back(Text("AltContact", 41));
}

// The sales-or-purchase and sales-and-purchase aggregates of service,
// non-inventory and other-charge items (a request gives one of them).
void AddSalesOrPurchase(std::vector<Field>& fields, bool percent) {
    fields.push_back(Text("SalesOrPurchase/Desc", 4095));
    fields.push_back(Of("SalesOrPurchase/Price", Type::Price));
    if (percent) fields.push_back(Of("SalesOrPurchase/PricePercent", Type::Percent));
    fields.push_back(Ref("SalesOrPurchase/AccountRef", "Account"));
    fields.push_back(Text("SalesAndPurchase/SalesDesc", 4095));
    fields.push_back(Of("SalesAndPurchase/SalesPrice", Type::Price));
    fields.push_back(Ref("SalesAndPurchase/IncomeAccountRef", "Account"));
    fields.push_back(Text("SalesAndPurchase/PurchaseDesc", 4095));
    fields.push_back(Of("SalesAndPurchase/PurchaseCost", Type::Price));
    fields.push_back(Ref("SalesAndPurchase/ExpenseAccountRef", "Account"));
    fields.push_back(Ref("SalesAndPurchase/PrefVendorRef", "Vendor"));
}

ListKind Item(const std::string& type, std::vector<Field> details, bool fullName = true) {
    return {"items", type, "Item" + type, "Item", 31, fullName, false, std::move(details)};
}

}  // namespace

std::string ListKind::Column(const Field& field) {
    std::string column = field.Path;
    for (char& c : column)
        if (c == '/') c = '_';
    return field.Type == Type::Ref ? column + "_ListID" : column;
}

bool ListKind::Stored(const Field& field) {
    return field.Type != Type::Balance && field.Type != Type::TotalBalance && field.Type != Type::Fixed &&
           field.Type != Type::AddressBlock;
}

const ListKind& ListKind::Customer() {
    static const ListKind kind = [] {
        ListKind customer{"customers", "", "Customer", "Customer", 41, true, true, {}};
        auto& f = customer.Details;
        AddContact(f, "BillAddress");
        f.push_back(Ref("TermsRef", "Terms"));
        f.push_back(Of("Balance", Type::Balance));
        f.push_back(Of("TotalBalance", Type::TotalBalance));
        f.push_back(Ref("SalesTaxCodeRef", "SalesTaxCode"));
        f.push_back(Text("AccountNumber", 99));
        f.push_back(Of("CreditLimit", Type::Amount));
        f.push_back({"JobStatus", Type::Enum, 0, "None", false});
        for (const char* date : {"JobStartDate", "JobProjectedEndDate", "JobEndDate"}) f.push_back(Text(date, 10));
        f.push_back(Text("JobDesc", 99));
        f.push_back(Text("Notes", 4095));
        return customer;
    }();
    return kind;
}

const ListKind& ListKind::Vendor() {
    static const ListKind kind = [] {
        ListKind vendor{"vendors", "", "Vendor", "Vendor", 41, false, false, {}};
        auto& f = vendor.Details;
        AddContact(f, "VendorAddress");
        f.push_back(Text("NameOnCheck", 41));
        f.push_back(Text("AccountNumber", 99));
        f.push_back(Text("Notes", 4095));
        f.push_back(Ref("TermsRef", "Terms"));
        f.push_back(Of("CreditLimit", Type::Amount));
        f.push_back(Text("VendorTaxIdent", 15));
        f.push_back(Of("IsVendorEligibleFor1099", Type::Bool));
        f.push_back(Of("Balance", Type::Balance));
        return vendor;
    }();
    return kind;
}

const ListKind& ListKind::Account() {
    static const ListKind kind{"accounts",
                               "",
                               "Account",
                               "Account",
                               31,
                               true,
                               true,
                               {Of("AccountType", Type::Enum), Text("AccountNumber", 7), Text("BankNumber", 25),
                                Text("Desc", 200), Of("Balance", Type::Balance), Of("TotalBalance", Type::TotalBalance)}};
    return kind;
}

const ListKind& ListKind::Class() {
    static const ListKind kind{"classes", "", "Class", "Class", 31, true, true, {}};
    return kind;
}

const ListKind& ListKind::StandardTerms() {
    static const ListKind kind{"terms",
                               "",
                               "StandardTerms",
                               "Terms",
                               31,
                               false,
                               false,
                               {Of("StdDueDays", Type::Integer), Of("StdDiscountDays", Type::Integer),
                                Of("DiscountPct", Type::Percent)}};
    return kind;
}

const ListKind& ListKind::SalesTaxCode() {
    static const ListKind kind{"sales_tax_codes", "", "SalesTaxCode", "SalesTaxCode", 3, false, false,
                               {Of("IsTaxable", Type::Bool), Text("Desc", 31)}};
    return kind;
}

const ListKind& ListKind::ItemService() {
    static const ListKind kind = [] {
        std::vector<Field> f{Ref("SalesTaxCodeRef", "SalesTaxCode")};
        AddSalesOrPurchase(f, false);
        return Item("Service", f);
    }();
    return kind;
}

const ListKind& ListKind::ItemNonInventory() {
    static const ListKind kind = [] {
        std::vector<Field> f{Text("ManufacturerPartNumber", 31), Ref("SalesTaxCodeRef", "SalesTaxCode")};
        AddSalesOrPurchase(f, false);
        return Item("NonInventory", f);
    }();
    return kind;
}

const ListKind& ListKind::ItemOtherCharge() {
    static const ListKind kind = [] {
        std::vector<Field> f{Ref("SalesTaxCodeRef", "SalesTaxCode")};
        AddSalesOrPurchase(f, true);
        return Item("OtherCharge", f);
    }();
    return kind;
}

const ListKind& ListKind::ItemInventory() {
    static const ListKind kind =
        Item("Inventory", {Text("ManufacturerPartNumber", 31),
                           Ref("SalesTaxCodeRef", "SalesTaxCode"),
                           Text("SalesDesc", 4095),
                           Of("SalesPrice", Type::Price),
                           Ref("IncomeAccountRef", "Account"),
                           Text("PurchaseDesc", 4095),
                           Of("PurchaseCost", Type::Price),
                           Ref("COGSAccountRef", "Account"),
                           Ref("PrefVendorRef", "Vendor"),
                           Ref("AssetAccountRef", "Account"),
                           Of("ReorderPoint", Type::Quantity),
                           // QuickBooks writes these of every inventory item.
                           {"QuantityOnHand", Type::Quantity, 0, "0", true},
                           {"AverageCost", Type::Price, 0, "0.00", true},
                           // The stand-in keeps no purchase orders; sales orders
                           // keep what they hold here.
                           {"QuantityOnOrder", Type::Fixed, 0, "0", false},
                           {"QuantityOnSalesOrder", Type::Quantity, 0, "0", true}});
    return kind;
}

const ListKind& ListKind::ItemDiscount() {
    static const ListKind kind =
        Item("Discount", {Text("ItemDesc", 4095), Ref("SalesTaxCodeRef", "SalesTaxCode"), Of("DiscountRate", Type::Price),
                          Of("DiscountRatePercent", Type::Percent), Ref("AccountRef", "Account")});
    return kind;
}

const ListKind& ListKind::ItemSubtotal() {
    static const ListKind kind = Item("Subtotal", {Text("ItemDesc", 4095)}, false);
    return kind;
}

const std::vector<const ListKind*>& ListKind::Items() {
    static const std::vector<const ListKind*> items = {&ItemService(),  &ItemNonInventory(), &ItemOtherCharge(),
                                                       &ItemInventory(), &ItemDiscount(),     &ItemSubtotal()};
    return items;
}

const std::vector<const ListKind*>& ListKind::All() {
    static const std::vector<const ListKind*> all = [] {
        std::vector<const ListKind*> kinds = {&Customer(), &Vendor(), &Account(), &Class(), &StandardTerms(),
                                              &SalesTaxCode()};
        kinds.insert(kinds.end(), Items().begin(), Items().end());
        return kinds;
    }();
    return all;
}

}  // namespace tarn
