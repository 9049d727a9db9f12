#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "qbsim/ListStore.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// What buying an item does, shared by the forms that buy (bills, checks,
// item receipts, vendor credits, purchase orders): the line's defaults from
// the item, and the stock it moves.
class InventoryMoves {
public:
    // One item line as bought: its description, quantity, cost (or rate) and amount.
    struct Priced {
        std::string Desc;
        std::string Quantity;  // "" when not given
        std::string Cost;      // "" when neither given nor the item's
        int64_t AmountCents = 0;
    };

    // The line `line` of `item` (none: a line without an item): Desc and the
    // cost element `costName` ("Cost", "Rate") default to the item's
    // purchase description and cost; Amount, when not given, is the
    // quantity (1 when not given) times the cost.
    static Priced Price(const std::optional<ListRecord>& item, const XmlElement& line, const char* costName);

    // Adds `quantity` of the inventory item `itemListId` to its quantity on
    // hand at the cost `amountCents`, moving its average cost; `sign` -1
    // takes them out (undoing a purchase, or returning goods). Nothing for
    // an item that is not kept in stock or a line without a quantity.
    static void Receive(ListStore& items, const std::string& itemListId, const std::string& quantity,
                        int64_t amountCents, int sign);

    // Adds `quantity` (`sign` -1 takes it) to the held quantity `field`
    // ("QuantityOnOrder") of the inventory item `itemListId`.
    static void Hold(ListStore& items, const std::string& itemListId, const char* field, const std::string& quantity,
                     int sign);
};

}  // namespace tarn
