#pragma once
#include <cstdint>

#include "qbosim/QboStore.h"

namespace tarn {

// The company a QuickBooks Online stand-in starts with, made once in a
// company file: CompanyInfo and Preferences (Id 1), the sales tax codes TAX
// and NON, the payment methods Cash, Check and Visa, and the lists the qbXML
// stand-in keeps in the file (terms, classes, accounts, customers and jobs,
// vendors, and the service, non-inventory, other-charge and inventory items),
// copied with new Ids so that requests naming them by name find them on
// both sides. Other-charge items become NonInventory ones, as QuickBooks
// Online has no such type; discount and subtotal items have no QuickBooks
// Online counterpart (discounts are lines there) and are not copied.
class QboSeed {
public:
    // Does nothing when the file has its CompanyInfo already. `now` in seconds.
    static void Ensure(QboStore& store, int64_t now);
};

}  // namespace tarn
