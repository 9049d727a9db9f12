#pragma once
#include <string>
#include <vector>

#include "qbo/QboFieldMap.h"

namespace tarn {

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
    std::string LineAdd;         // transactions: "InvoiceLineAdd"
    std::string LineRet;         // transactions: "InvoiceLineRet"
    std::string EntityRefField;  // transactions: the JSON reference EntityFilter matches ("CustomerRef")

    // The object of that qbXML name; nullptr when QuickBooks Online keeps
    // none of that kind.
    static const QboEntity* Find(const std::string& desktop);
    // The entity a ListDel or TxnDel type names; nullptr when unknown.
    static const QboEntity* ForDelType(const std::string& delType);
    // Every item kind, in ItemQuery's order.
    static std::vector<const QboEntity*> Items();
    // The line fields of sales forms (InvoiceLineAdd/Ret and the like).
    static const std::vector<QboField>& SalesLineFields();
};

}  // namespace tarn
