#pragma once
#include <string>
#include <vector>

namespace tarn {

// What one kind of list element (customer, vendor, account, item of a type,
// class, terms, sales tax code) holds beyond the fields every list element
// has, how its messages and elements are named in qbXML, and QuickBooks'
// limits on its fields. Kinds that share a table (the item types) share its
// names, so a name is unique across them.
struct ListKind {
    enum class FieldType {
        Text,          // at most MaxLength characters
        Amount,        // two decimals
        Price,         // two decimals, more where given ("0.12345")
        Quantity,      // up to five decimals
        Percent,       // up to five decimals
        Integer,
        Bool,
        Enum,          // its values are the message schema's
        Ref,           // ListID and FullName of an element of the list Target
        Balance,       // written: the element's own balance
        TotalBalance,  // written: its balance with its sub-elements'
        Fixed,         // written: Target, a value QuickBooks reports for it
        AddressBlock,  // written: the address Target as QuickBooks prints it
    };
    struct Field {
        std::string Path;  // element path in ...Add / ...Mod / ...Ret, "BillAddress/City"
        FieldType Type = FieldType::Text;
        size_t MaxLength = 0;  // Text: the most characters QuickBooks takes
        std::string Target;    // Ref: the kind's ObjectName; Fixed: the value; others: written when unset
        bool AddOnly = false;  // taken by ...Add, ignored by ...Mod (kept by transactions)
    };

    std::string Table;       // SQL table
    std::string Type;        // what the element is within a shared table ("Service"); "" for a table of its own
    std::string Name;        // message and element stem: "Customer" gives CustomerAddRq, CustomerRet
    std::string ObjectName;  // list name in reference errors and ListDelType, "Customer", "Item"
    size_t NameLength;       // the most characters of Name
    bool HasFullName;        // FullName and Sublevel in the ...Ret
    bool Hierarchical;       // ParentRef: elements below others ("Parent:Job")
    std::vector<Field> Details;

    // SQL column of a detail field: the path with "/" as "_", and "_ListID"
    // after a reference.
    static std::string Column(const Field& field);
    // Whether the field has a column (balances and fixed values do not).
    static bool Stored(const Field& field);

    static const ListKind& Customer();
    static const ListKind& Vendor();
    static const ListKind& Account();
    static const ListKind& Class();
    static const ListKind& StandardTerms();
    static const ListKind& SalesTaxCode();
    static const ListKind& ItemService();
    static const ListKind& ItemNonInventory();
    static const ListKind& ItemOtherCharge();
    static const ListKind& ItemInventory();
    static const ListKind& ItemDiscount();
    static const ListKind& ItemSubtotal();
    // Every item type.
    static const std::vector<const ListKind*>& Items();
    // Every kind, a table's kinds together.
    static const std::vector<const ListKind*>& All();
};

}  // namespace tarn
