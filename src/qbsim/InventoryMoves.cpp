#include "qbsim/InventoryMoves.h"

#include "qbsim/QbText.h"

namespace tarn {

namespace {

std::optional<ListRecord> StockItem(ListStore& items, const std::string& itemListId, const std::string& quantity) {
    if (itemListId.empty() || quantity.empty()) return std::nullopt;
    auto item = items.FindByListId(itemListId);
    if (!item || item->Type != "Inventory") return std::nullopt;
    return item;
}

}  // namespace

InventoryMoves::Priced InventoryMoves::Price(const std::optional<ListRecord>& item, const XmlElement& line,
                                             const char* costName) {
    // The item's purchase side: an inventory item's, a sales-and-purchase
    // item's, or the one description and price of a sales-or-purchase item.
    auto purchase = [&](std::initializer_list<const char*> paths) {
        for (const char* path : paths)
            if (item && !item->Value(path).empty()) return std::optional<std::string>(item->Value(path));
        return std::optional<std::string>();
    };
    Priced priced;
    priced.Desc = line.TextAt("Desc").value_or(
        purchase({"PurchaseDesc", "SalesAndPurchase/PurchaseDesc", "SalesOrPurchase/Desc"}).value_or(""));
    auto quantity = line.TextAt("Quantity");
    auto cost = line.TextAt(costName);
    if (!cost) cost = purchase({"PurchaseCost", "SalesAndPurchase/PurchaseCost", "SalesOrPurchase/Price"});
    if (quantity) priced.Quantity = QbText::Decimal(QbText::ParseDecimal(*quantity));
    if (cost) priced.Cost = QbText::Rate(*cost);
    if (auto amount = line.TextAt("Amount")) {
        priced.AmountCents = QbText::ParseAmount(*amount);
    } else if (cost) {
        priced.AmountCents = QbText::ParseAmount(
            QbText::Decimal((quantity ? QbText::ParseDecimal(*quantity) : 1.0) * QbText::ParseDecimal(*cost)));
    }
    return priced;
}

void InventoryMoves::Receive(ListStore& items, const std::string& itemListId, const std::string& quantity,
                             int64_t amountCents, int sign) {
    auto item = StockItem(items, itemListId, quantity);
    if (!item) return;
    const double onHand = QbText::ParseDecimal(item->Value("QuantityOnHand"));
    const double average = QbText::ParseDecimal(item->Value("AverageCost"));
    const double after = onHand + sign * QbText::ParseDecimal(quantity);
    const double value = onHand * average + sign * static_cast<double>(amountCents) / 100;
    items.SetValue(item->Id, "QuantityOnHand", QbText::Decimal(after));
    if (after > 0) items.SetValue(item->Id, "AverageCost", QbText::Rate(QbText::Decimal(value / after)));
}

void InventoryMoves::Hold(ListStore& items, const std::string& itemListId, const char* field,
                          const std::string& quantity, int sign) {
    auto item = StockItem(items, itemListId, quantity);
    if (!item) return;
    const double held = QbText::ParseDecimal(item->Value(field)) + sign * QbText::ParseDecimal(quantity);
    items.SetValue(item->Id, field, QbText::Decimal(held));
}

}  // namespace tarn
