#pragma once
#include <cstdint>
#include <functional>
#include <string>

#include "qbosim/QboEntityKind.h"
#include "qbosim/QboJson.h"
#include "qbosim/QboStore.h"

namespace tarn {

// What transactions are and do: their lines and totals, and their effect on
// the balances of customers, vendors and of the transactions they pay.
// Invoices, sales receipts, credit memos and estimates carry sales lines
// (SalesItemLineDetail, DescriptionOnly) with one subtotal line after them
// and an optional discount line (DiscountLineDetail, a percent of the
// subtotal or an amount); purchase orders, bills and purchases (checks,
// cash and credit card purchases) carry expense lines
// (AccountBasedExpenseLineDetail, ItemBasedExpenseLineDetail); payments and
// bill payments carry lines that apply an amount to invoices or bills
// (LinkedTxn); a payment's line may also use a credit memo's credit;
// journal entries carry debit and credit lines that balance.
class QboLedger {
public:
    QboLedger(QboStore& store, std::function<int64_t()> now);

    // Makes the lines, totals and balance of `doc`, a transaction being saved;
    // `existing` is the stored one when it is an update (its effect already
    // taken back). Throws QboFault for what the API refuses.
    void Shape(const QboEntityKind& kind, Json& doc, const Json* existing);
    // Applies (+1) or takes back (-1) the transaction's effect.
    void Apply(const QboEntityKind& kind, const Json& doc, int sign);
    // Refuses to delete a transaction that others are applied to.
    void CheckDeletable(const QboEntityKind& kind, const Json& doc);

private:
    void ShapeSales(const QboEntityKind& kind, Json& doc, const Json* existing);
    void ShapePurchase(const QboEntityKind& kind, Json& doc, const Json* existing);
    // Debit and credit lines (JournalEntryLineDetail) that must balance.
    void ShapeJournal(Json& doc);
    void ShapeApplication(const QboEntityKind& kind, Json& doc, const char* appliedTo);
    void AddToBalance(const std::string& entity, const std::string& id, int64_t cents);
    void MoveQuantity(const Json& doc, const char* detail, int sign);
    // Adds `cents` to the paid transaction's Balance and links (sign +1) or
    // unlinks (-1) the paying one.
    void Settle(const std::string& entity, const std::string& id, int64_t cents, const std::string& payerId,
                const std::string& payerType, int sign);
    std::string DocNumber(const std::string& entity);

    QboStore& store_;
    std::function<int64_t()> now_;
};

}  // namespace tarn
