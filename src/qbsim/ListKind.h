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
        Ref,           // ListID and FullName of an element of the list Target (ListKind::Targets)
        RefList,       // a run of such references, each its own aggregate (ItemSalesTaxRef of a group)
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
        bool Leading = false;  // in the ...Ret right after IsActive, before ParentRef and Sublevel
    };

    std::string Table;       // SQL table
    std::string Type;        // what the element is within a shared table ("Service"); "" for a table of its own
    std::string Name;        // message and element stem: "Customer" gives CustomerAddRq, CustomerRet
    std::string ObjectName;  // list name in reference errors and ListDelType, "Customer", "Item"
    size_t NameLength;       // the most characters of Name
    bool HasFullName;        // FullName and Sublevel in the ...Ret
    bool Hierarchical;       // ParentRef: elements below others ("Parent:Job")
    std::vector<Field> Details;
    // The element that carries the name: "Initial" of sales reps.
    std::string NameElement = "Name";
    // The name is made of FirstName, MiddleName and LastName (employees),
    // and no request gives it.
    bool NameFromParts = false;
    // The list has a ...ModRq.
    bool Modifiable = false;
    // Its names share one name space with the other entity lists (customers,
    // vendors, employees, other names): a name is unique across them.
    bool EntityName = false;

    // SQL column of a detail field: the path with "/" as "_", and "_ListID"
    // after a reference.
    static std::string Column(const Field& field);
    // Whether the field has a column (balances and fixed values do not).
    static bool Stored(const Field& field);
    // The lists a reference field may name: its Target split at "|", each an
    // ObjectName ("Vendor") or the Name of one item type ("ItemSalesTax").
    static std::vector<std::string> Targets(const Field& field);
    // The kind whose Name is `name`, or null.
    static const ListKind* ByName(const std::string& name);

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
    static const ListKind& ItemSalesTax();
    static const ListKind& ItemSalesTaxGroup();
    static const ListKind& ItemPayment();
    static const ListKind& ItemGroup();
    static const ListKind& Employee();
    static const ListKind& OtherName();
    static const ListKind& SalesRep();
    static const ListKind& PaymentMethod();
    static const ListKind& ShipMethod();
    static const ListKind& CustomerType();
    static const ListKind& VendorType();
    // The forms' templates: QuickBooks' own, made with the company.
    static const ListKind& Template();
    // The lists of people and companies EntityQueryRq answers together.
    static const std::vector<const ListKind*>& Entities();
    // Every item type.
    static const std::vector<const ListKind*>& Items();
    // Every kind, a table's kinds together.
    static const std::vector<const ListKind*>& All();
};

}  // namespace tarn
