#pragma once
#include <string>
#include <vector>

#include "qbo/QboFieldMap.h"

namespace tarn {

// One kind of line of a transaction: its qbXML elements, the DetailType of
// QuickBooks Online's Line that holds it, and the table of its fields (JSON
// paths within the line). A "linked" kind is a payment's application to
// another transaction (AppliedToTxnAdd / LinkedTxn).
struct QboLineKind {
    std::string Add;         // "InvoiceLineAdd", "ExpenseLineAdd", "AppliedToTxnAdd"
    std::string Ret;         // "InvoiceLineRet"
    std::string Mod;         // "InvoiceLineMod"; empty: not changed by a Mod
    std::string DetailType;  // "SalesItemLineDetail"; empty for a linked kind
    std::string LinkedType;  // a linked kind: the TxnType it applies to ("Invoice")
    const std::vector<QboField>* Fields = nullptr;
    const std::vector<QboField>* RetFields = nullptr;  // the Ret's, when they differ
    const char* Quantity = "";  // the JSON paths an amount left out is worked out of
    const char* Price = "";
    // A JSON field and value every line of the kind has, which tells it from
    // the entity's other kinds (a journal line's PostingType Debit).
    const char* FixedPath = "";
    const char* FixedValue = "";
};

// How QuickBooks Online changes an entity for a qbXML Mod: not at all
// (the Mod is answered 3250), by a sparse update of the fields given, or by
// a full update (the entity as read, the fields given laid over it), for the
// entities Intuit's reference documents only a full update of.
enum class QboUpdate { None, Sparse, Full };

// One kind of qbXML object and the QuickBooks Online entity that keeps it:
// the names on both sides and the table of their fields.
struct QboEntity {
    std::string Desktop;   // qbXML object: "Customer", "ItemService", "Invoice"
    std::string Qbo;       // QuickBooks Online entity: "Customer", "Item", "Invoice"
    std::string Resource;  // its URL resource: "customer", "item", "invoice"
    bool IsTxn = false;
    bool HasFullName = true;     // lists: FullName beside Name
    bool Hierarchical = false;   // lists: ParentRef and Sublevel
    std::string ItemType;        // items: the Type of the item ("Service")
    std::vector<QboField> Fields;      // after the header, in qbXML order
    std::vector<QboLineKind> Lines;  // transactions: their kinds of line, in qbXML order
    std::string EntityRefField;  // transactions: the JSON reference EntityFilter matches ("CustomerRef")
    std::string RefNumberField = "DocNumber";  // transactions: where RefNumber is kept
    QboUpdate Update = QboUpdate::None;         // how a Mod of it is sent
    // Transactions: JSON fields every Add sets and every Query matches, for
    // the qbXML object that is one kind of a wider entity (a check is a
    // Purchase with PaymentType Check).
    std::vector<std::pair<std::string, std::string>> Fixed;

    // The object of that qbXML name; nullptr when QuickBooks Online keeps
    // none of that kind.
    static const QboEntity* Find(const std::string& desktop);
    // The entity a ListDel or TxnDel type names; nullptr when unknown.
    static const QboEntity* ForDelType(const std::string& delType);
    // Every item kind, in ItemQuery's order.
    static std::vector<const QboEntity*> Items();
};

}  // namespace tarn
