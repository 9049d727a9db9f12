#include "qbsim/ListKind.h"

namespace tarn {

namespace {

std::vector<ListKind::Field> AddressFields(const std::string& aggregate) {
    std::vector<ListKind::Field> fields;
    for (const char* part : {"Addr1", "Addr2", "Addr3", "City", "State", "PostalCode", "Country"})
        fields.push_back({aggregate + "/" + part, false});
    return fields;
}

}  // namespace

std::string ListKind::Column(const Field& field) {
    std::string column = field.Path;
    for (char& c : column)
        if (c == '/') c = '_';
    return column;
}

const ListKind& ListKind::Customer() {
    static const ListKind kind = [] {
        ListKind customer{"customers", "CustomerRet", "Customer", {}, true};
        for (const char* name : {"CompanyName", "Salutation", "FirstName", "MiddleName", "LastName"})
            customer.Details.push_back({name, false});
        for (const char* aggregate : {"BillAddress", "ShipAddress"})
            for (auto& field : AddressFields(aggregate)) customer.Details.push_back(field);
        for (const char* name : {"Phone", "AltPhone", "Fax", "Email", "Contact", "AltContact"})
            customer.Details.push_back({name, false});
        customer.BalanceAt = customer.Details.size();
        customer.Details.push_back({"AccountNumber", false});
        customer.JobStatusAt = customer.Details.size();
        customer.Details.push_back({"Notes", false});
        return customer;
    }();
    return kind;
}

const ListKind& ListKind::ItemService() {
    static const ListKind kind{"items",
                               "ItemServiceRet",
                               "Item",
                               {{"SalesOrPurchase/Desc", false},
                                {"SalesOrPurchase/Price", true},
                                {"SalesOrPurchase/AccountRef/ListID", false},
                                {"SalesOrPurchase/AccountRef/FullName", false}},
                               false};
    return kind;
}

}  // namespace tarn
