#include "qbsim/CompanySchema.h"

#include "qbsim/BillPaymentStore.h"
#include "qbsim/BillStore.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/CompanyLists.h"
#include "qbsim/DataExtStore.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListStore.h"
#include "qbsim/PaymentStore.h"
#include "qbsim/QbxmlEngine.h"

namespace tarn {

void CompanySchema::Ensure(CompanyFile& file, bool upgrading) {
    file.Execute("CREATE TABLE IF NOT EXISTS meta(key TEXT PRIMARY KEY, value) WITHOUT ROWID;");
    ListStore::RowCounts().Ensure(file);
    const auto tables = CompanyLists::Tables();
    for (const auto& kinds : tables) ListStore::Schema(kinds).Ensure(file);
    for (const TableSchema& table : InvoiceStore::Schemas()) table.Ensure(file);
    for (const TableSchema& table : PaymentStore::Schemas()) table.Ensure(file);
    for (const TableSchema& table : BillStore::Schemas()) table.Ensure(file);
    for (const TableSchema& table : BillPaymentStore::Schemas()) table.Ensure(file);
    for (const TableSchema& table : DataExtStore::Schemas()) table.Ensure(file);
    for (const TableSchema& table : LedgerStore::Schemas()) table.Ensure(file);
    QbxmlEngine::MessageSets().Ensure(file);
    if (upgrading)
        for (const auto& kinds : tables) ListStore::RebuildDerived(file, kinds.front()->Table);
    // The counters that number lists and transactions; kept where they are.
    SqliteStatement& counter = file.Statement("INSERT OR IGNORE INTO meta(key, value) VALUES(?1, ?2)");
    counter.Bind(1, "NextPurchaseOrderNumber").Bind(2, "1").Run();
    counter.Bind(1, "NextJournalEntryNumber").Bind(2, "1").Run();
    counter.Bind(1, "NextListID").Bind(2, std::to_string(0x80000001LL)).Run();
    counter.Bind(1, "NextTxnID").Bind(2, std::to_string(0x100)).Run();
    counter.Bind(1, "NextTxnNumber").Bind(2, "1").Run();
    counter.Bind(1, "NextRefNumber").Bind(2, "1").Run();
}

}  // namespace tarn
