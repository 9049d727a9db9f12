#include "qbsim/CompanyLists.h"

#include <algorithm>
#include <stdexcept>

namespace tarn {

std::vector<std::vector<const ListKind*>> CompanyLists::Tables() {
    std::vector<std::vector<const ListKind*>> tables;
    for (const ListKind* kind : ListKind::All()) {
        auto same = std::find_if(tables.begin(), tables.end(),
                                 [kind](const auto& table) { return table.front()->Table == kind->Table; });
        if (same == tables.end()) {
            tables.push_back({kind});
        } else {
            same->push_back(kind);
        }
    }
    return tables;
}

CompanyLists::CompanyLists(CompanyFile& file) {
    for (auto& kinds : Tables())
        stores_.push_back(std::make_unique<ListStore>(
            file, kinds, [this](const std::string& objectName) { return Named(objectName); }));
}

ListStore& CompanyLists::Of(const ListKind& kind) {
    for (auto& store : stores_)
        if (store->Kinds().front()->Table == kind.Table) return *store;
    throw std::logic_error("no store for " + kind.Name);
}

ListStore* CompanyLists::Named(const std::string& objectName) {
    for (auto& store : stores_)
        if (store->Kinds().front()->ObjectName == objectName) return store.get();
    // The Name of one kind ("ItemSalesTax"): the store that keeps it.
    if (const ListKind* kind = ListKind::ByName(objectName)) return &Of(*kind);
    return nullptr;
}

std::vector<ListStore*> CompanyLists::Entities() {
    return {&Vendors(), &Customers(), &Of(ListKind::Employee()), &Of(ListKind::OtherName())};
}

bool CompanyLists::Referred(const std::string& objectName, const std::string& listId) {
    for (auto& store : stores_)
        if (store->RefersTo(objectName, listId)) return true;
    return false;
}

}  // namespace tarn
