#pragma once
#include <memory>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/ListKind.h"
#include "qbsim/ListStore.h"

namespace tarn {

// Every list of a company file, one store per table, each able to find the
// others for the references between lists.
class CompanyLists {
public:
    explicit CompanyLists(CompanyFile& file);

    // The kinds of each table, a table's kinds together.
    static std::vector<std::vector<const ListKind*>> Tables();

    ListStore& Of(const ListKind& kind);
    // The store of the list a reference names ("Customer", "Item", "Terms")
    // or of one kind ("ItemSalesTax"), or null.
    ListStore* Named(const std::string& objectName);
    // Whether any list element refers to the element `listId` of the list `objectName`.
    bool Referred(const std::string& objectName, const std::string& listId);

    ListStore& Customers() { return Of(ListKind::Customer()); }
    ListStore& Vendors() { return Of(ListKind::Vendor()); }
    ListStore& Accounts() { return Of(ListKind::Account()); }
    ListStore& Items() { return Of(ListKind::ItemService()); }
    // The lists of names a transaction may be with (a check's payee, a
    // journal line's entity): vendors, customers, employees, other names.
    std::vector<ListStore*> Entities();

private:
    std::vector<std::unique_ptr<ListStore>> stores_;
};

}  // namespace tarn
