#include "qbsim/CompanySchema.h"

#include <ctime>
#include <utility>

#include "qbsim/BillPaymentStore.h"
#include "qbsim/BillStore.h"
#include "qbsim/CompanyFile.h"
#include "qbsim/CompanyLists.h"
#include "qbsim/DataExtStore.h"
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListStore.h"
#include "qbsim/PaymentStore.h"
#include "qbsim/QbText.h"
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
    AddTemplates(file);
}

void CompanySchema::AddTemplates(CompanyFile& file) {
    if (file.Statement("SELECT 1 FROM templates LIMIT 1").HasRow()) return;
    // The templates a new QuickBooks company has, one or more of each form.
    static const std::pair<const char*, const char*> templates[] = {
        {"Intuit Product Invoice", "Invoice"},       {"Intuit Professional Invoice", "Invoice"},
        {"Intuit Service Invoice", "Invoice"},       {"Intuit Packing Slip", "Invoice"},
        {"Custom Sales Receipt", "SalesReceipt"},    {"Custom Credit Memo", "CreditMemo"},
        {"Custom Estimate", "Estimate"},             {"Custom Sales Order", "SalesOrder"},
        {"Custom Purchase Order", "PurchaseOrder"}};
    const int64_t now = std::time(nullptr);
    SqliteStatement& insert = file.Statement(
        "INSERT INTO templates(list_id, name, full_name, name_key, is_active, time_created, time_modified, edit_sequence,"
        " TemplateType) VALUES(?1, ?2, ?2, ?3, 1, ?4, ?4, ?4, ?5)");
    // Numbered apart from what users add, as QuickBooks numbers its own
    // elements: a new company's first customer is still 80000001.
    int64_t number = 0x10000;
    for (const auto& [name, type] : templates) {
        insert.Bind(1, QbText::ListId(number++, now)).Bind(2, name);
        insert.Bind(3, QbText::NameKey(name)).Bind(4, now).Bind(5, type).Run();
    }
}

}  // namespace tarn
