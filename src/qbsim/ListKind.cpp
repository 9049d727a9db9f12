#include "qbsim/ListKind.h"

#include <algorithm>

namespace tarn {

namespace {

using Type = ListKind::FieldType;
using Field = ListKind::Field;

Field Text(const std::string& path, size_t length) { return {path, Type::Text, length, "", false}; }
Field Of(const std::string& path, Type type) { return {path, type, 0, "", false}; }
Field Ref(const std::string& path, const std::string& target) { return {path, Type::Ref, 0, target, false}; }

// An item's class, in its ...Ret right after IsActive (Intuit's
// qbXML 16.0 request and response layouts of ItemServiceRet, ItemPaymentRet).
Field ItemClassRef() {
    Field field = Ref("ClassRef", "Class");
    field.Leading = true;
    return field;
}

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

// An add's ExternalGUID, kept and written last of the details but where a
// kind places it itself (Intuit's qbXML 16.0 response layouts: after the
// other fields of ItemOtherChargeRet, ItemPaymentRet, EmployeeRet; before
// the ItemSalesTaxRefs of ItemSalesTaxGroupRet, the ItemGroupLines of ItemGroupRet).
Field ExternalGuid() { return {"ExternalGUID", Type::Text, 0, "", true}; }

// An item type; its ExternalGUID comes last unless it has a run of
// references (groups), whose place for it the kind gives.
ListKind Item(const std::string& type, std::vector<Field> details, bool fullName = true) {
    if (std::none_of(details.begin(), details.end(), [](const Field& f) { return f.Type == Type::RefList; }))
        details.push_back(ExternalGuid());
    return {"items", type, "Item" + type, "Item", 31, fullName, false, std::move(details)};
}

// `kind`, with a ...ModRq.
ListKind WithMod(ListKind kind) {
    kind.Modifiable = true;
    return kind;
}

// What a reference to a sales tax (ItemSalesTaxRef) may name.
constexpr const char* kSalesTaxItems = "ItemSalesTax|ItemSalesTaxGroup";

// A list of names only (payment methods, ship methods), or of names in a
// hierarchy (customer and vendor types).
ListKind NameList(const std::string& table, const std::string& name, size_t length, bool hierarchical,
                  std::vector<Field> details = {}) {
    return {table, "", name, name, length, hierarchical, hierarchical, std::move(details)};
}

}  // namespace

std::string ListKind::Column(const Field& field) {
    // A run of aggregates is kept in one column named after the aggregate.
    std::string column = field.Type == Type::RefList ? field.Path.substr(0, field.Path.find('/')) : field.Path;
    for (char& c : column)
        if (c == '/') c = '_';
    return field.Type == Type::Ref ? column + "_ListID" : column;
}

std::vector<std::string> ListKind::Targets(const Field& field) {
    std::vector<std::string> targets;
    for (size_t start = 0;;) {
        const size_t bar = field.Target.find('|', start);
        targets.push_back(field.Target.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) return targets;
        start = bar + 1;
    }
}

const ListKind* ListKind::ByName(const std::string& name) {
    for (const ListKind* kind : All())
        if (kind->Name == name) return kind;
    return nullptr;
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
        f.push_back(Ref("CustomerTypeRef", "CustomerType"));
        f.push_back(Ref("TermsRef", "Terms"));
        f.push_back(Ref("SalesRepRef", "SalesRep"));
        f.push_back(Of("Balance", Type::Balance));
        f.push_back(Of("TotalBalance", Type::TotalBalance));
        f.push_back(Ref("SalesTaxCodeRef", "SalesTaxCode"));
        f.push_back(Ref("ItemSalesTaxRef", kSalesTaxItems));
        f.push_back(Text("AccountNumber", 99));
        f.push_back(Of("CreditLimit", Type::Amount));
        f.push_back(Ref("PreferredPaymentMethodRef", "PaymentMethod"));
        f.push_back({"JobStatus", Type::Enum, 0, "None", false});
        for (const char* date : {"JobStartDate", "JobProjectedEndDate", "JobEndDate"}) f.push_back(Text(date, 10));
        f.push_back(Text("JobDesc", 99));
        f.push_back(Text("Notes", 4095));
        customer.Modifiable = customer.EntityName = true;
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
        f.push_back(Ref("VendorTypeRef", "VendorType"));
        f.push_back(Ref("TermsRef", "Terms"));
        f.push_back(Of("CreditLimit", Type::Amount));
        f.push_back(Text("VendorTaxIdent", 15));
        f.push_back(Of("IsVendorEligibleFor1099", Type::Bool));
        f.push_back(Of("Balance", Type::Balance));
        vendor.Modifiable = vendor.EntityName = true;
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
        std::vector<Field> f{ItemClassRef(), Ref("SalesTaxCodeRef", "SalesTaxCode")};
        AddSalesOrPurchase(f, false);
        return Item("Service", f);
    }();
    return kind;
}

const ListKind& ListKind::ItemNonInventory() {
    static const ListKind kind = [] {
        std::vector<Field> f{ItemClassRef(), Text("ManufacturerPartNumber", 31), Ref("SalesTaxCodeRef", "SalesTaxCode")};
        AddSalesOrPurchase(f, false);
        return Item("NonInventory", f);
    }();
    return kind;
}

const ListKind& ListKind::ItemOtherCharge() {
    static const ListKind kind = [] {
        std::vector<Field> f{ItemClassRef(), Ref("SalesTaxCodeRef", "SalesTaxCode")};
        AddSalesOrPurchase(f, true);
        return Item("OtherCharge", f);
    }();
    return kind;
}

const ListKind& ListKind::ItemInventory() {
    static const ListKind kind =
        Item("Inventory", {ItemClassRef(),
                           Text("ManufacturerPartNumber", 31),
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
                           // What purchase orders and sales orders hold.
                           {"QuantityOnOrder", Type::Quantity, 0, "0", true},
                           {"QuantityOnSalesOrder", Type::Quantity, 0, "0", true}});
    return kind;
}

const ListKind& ListKind::ItemDiscount() {
    static const ListKind kind =
        Item("Discount", {ItemClassRef(), Text("ItemDesc", 4095), Ref("SalesTaxCodeRef", "SalesTaxCode"), Of("DiscountRate", Type::Price),
                          Of("DiscountRatePercent", Type::Percent), Ref("AccountRef", "Account")});
    return kind;
}

const ListKind& ListKind::ItemSubtotal() {
    static const ListKind kind = Item("Subtotal", {Text("ItemDesc", 4095)}, false);
    return kind;
}

// Sales tax items, payment items and groups have no hierarchy, and so no
// FullName (their Rets, Intuit's On-Screen Reference; the field maps of the
// acts_as_quickbooks_model gem, model_maps/ItemSalesTax.rb and the like).
const ListKind& ListKind::ItemSalesTax() {
    static const ListKind kind = WithMod(
        Item("SalesTax", {ItemClassRef(), Text("ItemDesc", 4095), Of("TaxRate", Type::Percent), Ref("TaxVendorRef", "Vendor")}, false));
    return kind;
}

const ListKind& ListKind::ItemSalesTaxGroup() {
    static const ListKind kind = WithMod(Item(
        "SalesTaxGroup", {Text("ItemDesc", 4095), ExternalGuid(), {"ItemSalesTaxRef", Type::RefList, 0, "ItemSalesTax", false}},
        false));
    return kind;
}

const ListKind& ListKind::ItemPayment() {
    static const ListKind kind = WithMod(Item(
        "Payment", {ItemClassRef(), Text("ItemDesc", 4095), Ref("DepositToAccountRef", "Account"), Ref("PaymentMethodRef", "PaymentMethod")},
        false));
    return kind;
}

// A group's lines: an item each, with its quantity (ItemGroupLine). Its
// modification (with ClearItemsInGroup) is not carried.
const ListKind& ListKind::ItemGroup() {
    static const ListKind kind =
        Item("Group",
             {Text("ItemDesc", 4095), Of("IsPrintItemsInGroup", Type::Bool), ExternalGuid(),
              {"ItemGroupLine/ItemRef", Type::RefList, 0, "Item", false}},
             false);
    return kind;
}

// Employees, other names and sales reps: the field order and lengths of
// EmployeeRet, OtherNameRet and SalesRepRet (Intuit's On-Screen Reference; the
// acts_as_quickbooks_model gem's model_maps/Employee.rb).
const ListKind& ListKind::Employee() {
    static const ListKind kind = [] {
        ListKind employee{"employees", "", "Employee", "Employee", 41, false, false, {}};
        auto& f = employee.Details;
        f.push_back(Text("Salutation", 15));
        f.push_back(Text("FirstName", 25));
        f.push_back(Text("MiddleName", 5));
        f.push_back(Text("LastName", 25));
        f.push_back(Of("JobTitle", Type::Text));
        f.push_back(Ref("SupervisorRef", "Employee"));
        f.push_back(Of("Department", Type::Text));
        f.push_back(Of("Description", Type::Text));
        f.push_back(Of("TargetBonus", Type::Amount));
        for (const char* line : {"Addr1", "Addr2", "Addr3", "Addr4"}) f.push_back(Text(std::string("EmployeeAddress/") + line, 41));
        f.push_back(Text("EmployeeAddress/City", 31));
        f.push_back(Text("EmployeeAddress/State", 21));
        f.push_back(Text("EmployeeAddress/PostalCode", 13));
        f.push_back(Text("EmployeeAddress/Country", 31));
        f.push_back(Text("PrintAs", 41));
        for (const char* phone : {"Phone", "Mobile", "Pager"}) f.push_back(Text(phone, 21));
        f.push_back(Text("PagerPIN", 10));
        for (const char* phone : {"AltPhone", "Fax"}) f.push_back(Text(phone, 21));
        f.push_back(Text("Email", 1023));
        f.push_back(Of("EmployeeType", Type::Enum));
        for (const char* choice : {"PartOrFullTime", "Exempt", "KeyEmployee", "Gender"}) f.push_back(Of(choice, Type::Enum));
        for (const char* date : {"HiredDate", "OriginalHireDate", "AdjustedServiceDate", "ReleasedDate", "BirthDate"})
            f.push_back(Text(date, 10));
        for (const char* choice : {"USCitizen", "Ethnicity", "Disabled"}) f.push_back(Of(choice, Type::Enum));
        f.push_back(Of("DisabilityDesc", Type::Text));
        f.push_back(Of("OnFile", Type::Enum));
        f.push_back(Text("WorkAuthExpireDate", 10));
        for (const char* choice : {"USVeteran", "MilitaryStatus"}) f.push_back(Of(choice, Type::Enum));
        f.push_back(Text("AccountNumber", 99));
        f.push_back(Text("Notes", 4095));
        f.push_back(ExternalGuid());
        employee.NameFromParts = employee.Modifiable = employee.EntityName = true;
        return employee;
    }();
    return kind;
}

const ListKind& ListKind::OtherName() {
    static const ListKind kind = [] {
        ListKind other{"other_names", "", "OtherName", "OtherName", 41, false, false, {}};
        AddContact(other.Details, "OtherNameAddress");
        other.Details.push_back(Text("AccountNumber", 99));
        other.Details.push_back(Text("Notes", 4095));
        other.Modifiable = other.EntityName = true;
        return other;
    }();
    return kind;
}

const ListKind& ListKind::SalesRep() {
    static const ListKind kind = [] {
        ListKind rep = WithMod(
            {"sales_reps", "", "SalesRep", "SalesRep", 5, false, false, {Ref("SalesRepEntityRef", "Employee|Vendor|OtherName")}});
        rep.NameElement = "Initial";
        return rep;
    }();
    return kind;
}

// PaymentMethodRet, ShipMethodRet, CustomerTypeRet and VendorTypeRet (the
// On-Screen Reference): ship methods take 15 characters, the others 31.
const ListKind& ListKind::PaymentMethod() {
    static const ListKind kind = NameList("payment_methods", "PaymentMethod", 31, false, {Of("PaymentMethodType", Type::Enum)});
    return kind;
}

const ListKind& ListKind::ShipMethod() {
    static const ListKind kind = NameList("ship_methods", "ShipMethod", 15, false);
    return kind;
}

const ListKind& ListKind::CustomerType() {
    static const ListKind kind = NameList("customer_types", "CustomerType", 31, true);
    return kind;
}

const ListKind& ListKind::VendorType() {
    static const ListKind kind = NameList("vendor_types", "VendorType", 31, true);
    return kind;
}

// TemplateRet (the On-Screen Reference): a name, whether active, and the
// kind of form.
const ListKind& ListKind::Template() {
    static const ListKind kind = NameList("templates", "Template", 31, false, {Of("TemplateType", Type::Enum)});
    return kind;
}

const std::vector<const ListKind*>& ListKind::Entities() {
    static const std::vector<const ListKind*> entities = {&Customer(), &Vendor(), &Employee(), &OtherName()};
    return entities;
}

const std::vector<const ListKind*>& ListKind::Items() {
    static const std::vector<const ListKind*> items = {
        &ItemService(),  &ItemNonInventory(), &ItemOtherCharge(),   &ItemInventory(), &ItemDiscount(),
        &ItemSubtotal(), &ItemSalesTax(),     &ItemSalesTaxGroup(), &ItemPayment(),   &ItemGroup()};
    return items;
}

const std::vector<const ListKind*>& ListKind::All() {
    static const std::vector<const ListKind*> all = [] {
        std::vector<const ListKind*> kinds = {&Customer(),      &Vendor(),     &Account(),    &Class(),
                                              &StandardTerms(), &SalesTaxCode(), &Employee(),   &OtherName(),
                                              &SalesRep(),      &PaymentMethod(), &ShipMethod(), &CustomerType(),
                                              &VendorType(),    &Template()};
        kinds.insert(kinds.end(), Items().begin(), Items().end());
        return kinds;
    }();
    return all;
}

}  // namespace tarn
