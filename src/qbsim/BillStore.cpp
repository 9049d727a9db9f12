#include "qbsim/BillStore.h"

#include "qbsim/InventoryMoves.h"
#include "qbsim/QbText.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

constexpr const char* kColumns =
    "id, txn_id, txn_number, vendor_id, ap_account, terms, txn_date, due_date, ref_number, memo, amount, paid,"
    " time_created, time_modified, edit_sequence";

constexpr const char* kWhere =
    "WHERE id > ?1 AND (?2 = '' OR txn_date >= ?2) AND (?3 = '' OR txn_date <= ?3)"
    " AND (?4 = 0 OR vendor_id = ?4) AND (?5 < 0 OR (amount = paid) = ?5)"
    " AND (?8 < 0 OR time_modified >= ?8) AND (?9 < 0 OR time_modified <= ?9)"
    " AND (?10 = '' OR ref_number >= ?10) AND (?11 = '' OR ref_number <= ?11)"
    " AND (?13 = '' OR ref_number LIKE ?13 ESCAPE '!') ";

void BindFilter(SqliteStatement& s, const InvoiceFilter& filter, int64_t afterId) {
    s.Bind(1, afterId).Bind(2, filter.FromDate).Bind(3, filter.ToDate).Bind(4, filter.CustomerId);
    s.Bind(5, int64_t{filter.Paid}).Bind(8, filter.FromModified).Bind(9, filter.ToModified);
    s.Bind(10, filter.FromRefNumber).Bind(11, filter.ToRefNumber).Bind(13, filter.RefNumberLike);
}

// The ListID of the reference `path` of `element` in `store`, "" when not given; 3140 when unknown.
std::string RefOf(ListStore& store, const XmlElement& element, const char* path, const char* list) {
    auto ref = element.ChildAt(path);
    if (!ref) return {};
    std::string named;
    auto found = store.Resolve(*ref, named);
    if (!found) throw StatusError(QbxmlStatus::InvalidReference(list, named, "Bill"));
    return found->ListID;
}

}  // namespace

BillStore::BillStore(CompanyFile& file, ListStore& vendors, ListStore& accounts, ListStore& items, ListStore& terms)
    : file_(file), vendors_(vendors), accounts_(accounts), items_(items), terms_(terms) {}

std::vector<TableSchema> BillStore::Schemas() {
    TableSchema bills{"bills",
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"txn_id", "TEXT NOT NULL UNIQUE", ""},
                       {"txn_number", "INTEGER NOT NULL", ""},
                       {"vendor_id", "INTEGER NOT NULL REFERENCES vendors(id)", ""},
                       {"ap_account", "TEXT NOT NULL", ""},
                       {"terms", "TEXT NOT NULL", ""},
                       {"txn_date", "TEXT NOT NULL", ""},
                       {"due_date", "TEXT NOT NULL", ""},
                       {"ref_number", "TEXT NOT NULL", ""},
                       {"memo", "TEXT NOT NULL", ""},
                       {"amount", "INTEGER NOT NULL", ""},
                       {"paid", "INTEGER NOT NULL DEFAULT 0", ""},
                       {"time_created", "INTEGER NOT NULL", ""},
                       {"time_modified", "INTEGER NOT NULL", ""},
                       {"edit_sequence", "INTEGER NOT NULL", ""}},
                      {"CREATE INDEX IF NOT EXISTS bills_vendor ON bills(vendor_id);",
                       "CREATE INDEX IF NOT EXISTS bills_ref_number ON bills(ref_number);"},
                      ""};
    TableSchema lines{"bill_lines",
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"bill_id", "INTEGER NOT NULL REFERENCES bills(id)", ""},
                       {"txn_line_id", "TEXT NOT NULL", ""},
                       {"is_item", "INTEGER NOT NULL", ""},
                       {"ref", "TEXT NOT NULL", ""},
                       {"description", "TEXT NOT NULL", ""},
                       {"quantity", "TEXT NOT NULL", ""},
                       {"cost", "TEXT NOT NULL", ""},
                       {"amount", "INTEGER NOT NULL", ""}},
                      {"CREATE INDEX IF NOT EXISTS bill_lines_bill ON bill_lines(bill_id);",
                       "CREATE INDEX IF NOT EXISTS bill_lines_ref ON bill_lines(ref);"},
                      ""};
    return {bills, lines};
}

BillRecord BillStore::Add(const XmlElement& add, int64_t now) {
    BillRecord bill;
    std::string named;
    auto vendor = vendors_.Resolve(*add.Child("VendorRef"), named);
    if (!vendor) throw StatusError(QbxmlStatus::InvalidReference("Vendor", named, "Bill"));
    bill.VendorId = vendor->Id;
    bill.APAccountListID = RefOf(accounts_, add, "APAccountRef", "Account");
    bill.TermsListID = RefOf(terms_, add, "TermsRef", "Terms");
    bill.TxnDate = add.TextAt("TxnDate").value_or(QbText::Date(now));
    bill.DueDate = add.TextAt("DueDate").value_or(bill.TxnDate);
    for (const std::string* date : {&bill.TxnDate, &bill.DueDate})
        if (!QbText::IsDate(*date))
            throw StatusError(QbxmlStatus::InvalidValue(3020, "There was an error when converting the date value \"" +
                                                                  *date + "\"."));
    bill.RefNumber = add.TextAt("RefNumber").value_or("");
    if (QbText::Characters(bill.RefNumber) > 20) throw StatusError(QbxmlStatus::TooLong(bill.RefNumber, "RefNumber"));
    bill.Memo = add.TextAt("Memo").value_or("");
    for (const XmlElement& expense : add.Children("ExpenseLineAdd")) {
        BillLine line;
        line.RefListID = RefOf(accounts_, expense, "AccountRef", "Account");
        line.Desc = expense.TextAt("Memo").value_or("");
        line.AmountCents = QbText::ParseAmount(expense.TextAt("Amount").value_or("0"));
        bill.Lines.push_back(line);
    }
    for (const XmlElement& itemLine : add.Children("ItemLineAdd")) {
        BillLine line;
        line.IsItem = true;
        line.RefListID = RefOf(items_, itemLine, "ItemRef", "Item");
        auto item = line.RefListID.empty() ? std::nullopt : items_.FindByListId(line.RefListID);
        const InventoryMoves::Priced priced = InventoryMoves::Price(item, itemLine, "Cost");
        line.Desc = priced.Desc;
        line.Quantity = priced.Quantity;
        line.Cost = priced.Cost;
        line.AmountCents = priced.AmountCents;
        bill.Lines.push_back(line);
    }
    for (BillLine& line : bill.Lines) {
        line.TxnLineID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
        bill.AmountCents += line.AmountCents;
    }
    bill.TxnID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    bill.TxnNumber = file_.TakeCounter("NextTxnNumber");
    bill.TimeCreated = bill.TimeModified = bill.EditSequence = now;
    file_.Statement("INSERT INTO bills(txn_id, txn_number, vendor_id, ap_account, terms, txn_date, due_date, ref_number,"
                    " memo, amount, time_created, time_modified, edit_sequence)"
                    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
        .Bind(1, bill.TxnID).Bind(2, bill.TxnNumber).Bind(3, bill.VendorId).Bind(4, bill.APAccountListID)
        .Bind(5, bill.TermsListID).Bind(6, bill.TxnDate).Bind(7, bill.DueDate).Bind(8, bill.RefNumber)
        .Bind(9, bill.Memo).Bind(10, bill.AmountCents).Bind(11, now).Bind(12, now).Bind(13, now)
        .Run();
    bill.Id = file_.LastInsertId();
    for (const BillLine& line : bill.Lines)
        file_.Statement("INSERT INTO bill_lines(bill_id, txn_line_id, is_item, ref, description, quantity, cost, amount)"
                        " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)")
            .Bind(1, bill.Id).Bind(2, line.TxnLineID).Bind(3, int64_t{line.IsItem}).Bind(4, line.RefListID)
            .Bind(5, line.Desc).Bind(6, line.Quantity).Bind(7, line.Cost).Bind(8, line.AmountCents)
            .Run();
    MoveInventory(bill, 1);
    vendors_.AddToBalance(bill.VendorId, bill.AmountCents);
    return bill;
}

void BillStore::MoveInventory(const BillRecord& bill, int sign) {
    for (const BillLine& line : bill.Lines)
        if (line.IsItem) InventoryMoves::Receive(items_, line.RefListID, line.Quantity, line.AmountCents, sign);
}

void BillStore::Delete(const BillRecord& bill) {
    if (bill.PaidCents != 0)
        throw StatusError(QbxmlStatus::TxnRefused("The Bill \"" + bill.RefNumber + "\" cannot be deleted: " +
                                                  QbText::Amount(bill.PaidCents) + " of payments are applied to it."));
    BillRecord withLines = bill;
    if (withLines.Lines.empty()) ReadLines(withLines);
    MoveInventory(withLines, -1);
    file_.Statement("DELETE FROM bill_lines WHERE bill_id=?1").Bind(1, bill.Id).Run();
    file_.Statement("DELETE FROM bills WHERE id=?1").Bind(1, bill.Id).Run();
    vendors_.AddToBalance(bill.VendorId, -bill.AmountCents);
}

void BillStore::AddPaid(int64_t id, int64_t cents, int64_t now) {
    file_.Statement("UPDATE bills SET paid = paid + ?2, time_modified = ?3, edit_sequence = max(?3, edit_sequence + 1)"
                    " WHERE id=?1")
        .Bind(1, id).Bind(2, cents).Bind(3, now).Run();
}

std::vector<BillRecord> BillStore::Select(const std::string& where, const std::function<void(SqliteStatement&)>& bind,
                                          bool withLines) {
    SqliteStatement& select = file_.Statement(std::string("SELECT ") + kColumns + " FROM bills " + where);
    bind(select);
    std::vector<BillRecord> bills;
    while (select.Step()) {
        BillRecord b;
        b.Id = select.Int(0);
        b.TxnID = select.Text(1);
        b.TxnNumber = select.Int(2);
        b.VendorId = select.Int(3);
        b.APAccountListID = select.Text(4);
        b.TermsListID = select.Text(5);
        b.TxnDate = select.Text(6);
        b.DueDate = select.Text(7);
        b.RefNumber = select.Text(8);
        b.Memo = select.Text(9);
        b.AmountCents = select.Int(10);
        b.PaidCents = select.Int(11);
        b.TimeCreated = select.Int(12);
        b.TimeModified = select.Int(13);
        b.EditSequence = select.Int(14);
        bills.push_back(std::move(b));
    }
    select.Reset();
    if (withLines)
        for (BillRecord& bill : bills) ReadLines(bill);
    return bills;
}

void BillStore::ReadLines(BillRecord& bill) {
    SqliteStatement& select = file_.Statement(
        "SELECT txn_line_id, is_item, ref, description, quantity, cost, amount FROM bill_lines WHERE bill_id=?1 ORDER BY id");
    select.Bind(1, bill.Id);
    while (select.Step())
        bill.Lines.push_back({select.Text(0), select.Int(1) != 0, select.Text(2), select.Text(3), select.Text(4),
                              select.Text(5), select.Int(6)});
    select.Reset();
}

std::optional<BillRecord> BillStore::FindByTxnId(const std::string& txnId, bool withLines) {
    auto found = Select("WHERE txn_id=?1", [&](SqliteStatement& s) { s.Bind(1, txnId); }, withLines);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::optional<BillRecord> BillStore::FindById(int64_t id) {
    auto found = Select("WHERE id=?1", [&](SqliteStatement& s) { s.Bind(1, id); }, false);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<BillRecord> BillStore::FindByRefNumber(const std::string& refNumber, bool withLines) {
    return Select("WHERE ref_number=?1 ORDER BY id", [&](SqliteStatement& s) { s.Bind(1, refNumber); }, withLines);
}

std::vector<BillRecord> BillStore::Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit, bool withLines) {
    return Select(std::string(kWhere) + (limit == InvoiceStore::NoLimit ? "ORDER BY id" : "ORDER BY id LIMIT ?6"),
                  [&](SqliteStatement& s) {
                      BindFilter(s, filter, afterId);
                      if (limit != InvoiceStore::NoLimit) s.Bind(6, limit);
                  },
                  withLines);
}

int64_t BillStore::Count(const InvoiceFilter& filter) {
    SqliteStatement& count = file_.Statement(std::string("SELECT count(*) FROM bills ") + kWhere);
    BindFilter(count, filter, 0);
    return count.FirstInt();
}

bool BillStore::UsesVendor(int64_t vendorId) {
    return file_.Statement("SELECT 1 FROM bills WHERE vendor_id=?1 LIMIT 1").Bind(1, vendorId).HasRow();
}

bool BillStore::UsesItem(int64_t itemId) {
    auto item = items_.FindById(itemId);
    return file_.Statement("SELECT 1 FROM bill_lines WHERE is_item = 1 AND ref=?1 LIMIT 1").Bind(1, item ? item->ListID : std::string()).HasRow();
}

bool BillStore::UsesList(const std::string& listId) {
    return file_.Statement("SELECT 1 FROM bills WHERE ap_account=?1 OR terms=?1 UNION ALL"
                           " SELECT 1 FROM bill_lines WHERE ref=?1 UNION ALL"
                           " SELECT 1 FROM bill_payments WHERE bank_account=?1 OR ap_account=?1 UNION ALL"
                           " SELECT 1 FROM payments WHERE deposit_to=?1 LIMIT 1")
        .Bind(1, listId)
        .HasRow();
}

void BillStore::WriteRet(QbxmlWriter& out, const BillRecord& bill) {
    auto refFields = [](ListStore& store, const std::string& listId, const std::string& name,
                        std::vector<std::pair<std::string, std::string>>& fields) {
        auto found = listId.empty() ? std::nullopt : store.FindByListId(listId);
        if (!found) return;
        fields.emplace_back(name + "/ListID", found->ListID);
        fields.emplace_back(name + "/FullName", found->FullName);
    };
    const auto vendor = vendors_.FindById(bill.VendorId);
    out.Open("BillRet");
    out.Element("TxnID", bill.TxnID);
    out.Element("TimeCreated", QbText::DateTime(bill.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(bill.TimeModified));
    out.Element("EditSequence", std::to_string(bill.EditSequence));
    out.Element("TxnNumber", std::to_string(bill.TxnNumber));
    std::vector<std::pair<std::string, std::string>> fields{{"VendorRef/ListID", vendor->ListID},
                                                            {"VendorRef/FullName", vendor->FullName}};
    refFields(accounts_, bill.APAccountListID, "APAccountRef", fields);
    out.Fields(fields);
    out.Element("TxnDate", bill.TxnDate);
    out.Element("DueDate", bill.DueDate);
    out.Element("AmountDue", QbText::Amount(bill.AmountCents));
    fields = {{"RefNumber", bill.RefNumber}};
    refFields(terms_, bill.TermsListID, "TermsRef", fields);
    fields.emplace_back("Memo", bill.Memo);
    out.Fields(fields);
    out.Element("IsPaid", QbText::Bool(bill.AmountCents == bill.PaidCents));
    for (bool items : {false, true})
        for (const BillLine& line : bill.Lines) {
            if (line.IsItem != items) continue;
            const char* name = items ? "ItemLineRet" : "ExpenseLineRet";
            out.Open(name);
            out.Element("TxnLineID", line.TxnLineID);
            std::vector<std::pair<std::string, std::string>> lineFields;
            refFields(items ? items_ : accounts_, line.RefListID, items ? "ItemRef" : "AccountRef", lineFields);
            if (items) {
                lineFields.insert(lineFields.end(), {{"Desc", line.Desc}, {"Quantity", line.Quantity}, {"Cost", line.Cost}});
                lineFields.emplace_back("Amount", QbText::Amount(line.AmountCents));
            } else {
                lineFields.emplace_back("Amount", QbText::Amount(line.AmountCents));
                lineFields.emplace_back("Memo", line.Desc);
            }
            out.Fields(lineFields);
            out.Close(name);
        }
    // After the lines, as QuickBooks' BillRet has it (the qbxmlops130 sample of the SDK).
    out.Element("OpenAmount", QbText::Amount(bill.AmountCents - bill.PaidCents));
    out.Close("BillRet");
}

}  // namespace tarn
