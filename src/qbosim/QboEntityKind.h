#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace tarn {

// What the stand-in knows of one QuickBooks Online entity: how it is named,
// whether it is a name list, a transaction or one of the company's single
// objects, and the references it carries to other entities.
struct QboEntityKind {
    enum class Category { NameList, Transaction, Singleton };

    // A reference field: "CustomerRef", or "Line[].SalesItemLineDetail.ItemRef"
    // for one in every line.
    struct Ref {
        std::string Path;
        std::string Target;  // the entity it names
    };

    std::string Name;  // "Customer": the JSON key and, lower-cased, the URL segment
    Category Kind = Category::NameList;
    std::string NameField;  // "DisplayName" or "Name"; "" for transactions and single objects
    std::string NameScope;  // entities whose names must differ from each other's ("Names": customers,
                            // vendors and employees)
    std::string SubFlag;    // the flag of an element below another ("Job", "SubAccount"); "" if flat
    std::string RefWord;    // how an invalid reference to it is named: "Names", "Accounts", "Items"
    bool RefNamed = true;   // a reference to it carries the element's name
    std::string Party;      // the reference a transaction cannot go without: "CustomerRef", "VendorRef", a purchase's "AccountRef"; empty for a journal entry
    std::vector<Ref> Refs;

    bool IsList() const { return Kind == Category::NameList; }
    bool IsTransaction() const { return Kind == Category::Transaction; }

    // The kind by JSON name or URL segment, without regard to case; null if none.
    static const QboEntityKind* Named(std::string_view name);
    static const std::vector<QboEntityKind>& All();
};

}  // namespace tarn
