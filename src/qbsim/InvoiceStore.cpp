#include "qbsim/InvoiceStore.h"

#include <cmath>

#include "qbsim/QbText.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

constexpr const char* kAddressColumns =
    "bill_addr1, bill_addr2, bill_addr3, bill_city, bill_state, bill_postal_code, bill_country";

// The value of a customer's detail field by its path, "" when the kind has none.
std::string DetailOf(const ListStore& store, const ListRecord& record, const std::string& path) {
    const auto& details = store.Kind().Details;
    for (size_t i = 0; i < details.size(); ++i)
        if (details[i].Path == path) return record.Details[i];
    return {};
}

// The largest amount QuickBooks keeps, 9999999999999.99, in cents: the
// thirteen digits and two decimals an amount field takes. A line or total
// beyond it is refused rather than wrapped into a wrong balance.
constexpr int64_t kMaxAmountCents = 999999999999999;

StatusError AmountRefused(const std::string& amount, const char* field) {
    return StatusError(QbxmlStatus::InvalidValue(
        3020, "There was an error when converting the amount \"" + amount + "\" in the field \"" + field + "\"."));
}

int64_t LineCents(double cents) {
    if (!(std::fabs(cents) <= static_cast<double>(kMaxAmountCents)))
        throw AmountRefused(QbText::Decimal(cents / 100), "Amount");
    return static_cast<int64_t>(std::llround(cents));
}

}  // namespace

const std::vector<std::string>& InvoiceStore::AddressParts() {
    static const std::vector<std::string> parts = {"Addr1", "Addr2", "Addr3", "City", "State", "PostalCode", "Country"};
    return parts;
}

InvoiceStore::InvoiceStore(CompanyFile& file, ListStore& customers, ListStore& items)
    : file_(file), customers_(customers), items_(items) {
    select_ = std::string(
                  "SELECT i.id, i.txn_id, i.txn_number, c.list_id, c.name, i.txn_date, i.ref_number, i.is_pending,"
                  " i.po_number, i.due_date, i.memo, i.subtotal, i.applied, i.time_created, i.time_modified,"
                  " i.edit_sequence, ") +
              kAddressColumns + " FROM invoices i JOIN customers c ON c.id = i.customer_id ";
}

std::vector<TableSchema> InvoiceStore::Schemas() {
    TableSchema invoices{"invoices",
                         {{"id", "INTEGER PRIMARY KEY", ""},
                          {"txn_id", "TEXT NOT NULL UNIQUE", ""},
                          {"txn_number", "INTEGER NOT NULL", ""},
                          {"customer_id", "INTEGER NOT NULL REFERENCES customers(id)", ""},
                          {"txn_date", "TEXT NOT NULL", ""},
                          {"ref_number", "TEXT NOT NULL", ""},
                          {"is_pending", "INTEGER NOT NULL", ""},
                          {"po_number", "TEXT NOT NULL", ""},
                          {"due_date", "TEXT NOT NULL", ""},
                          {"memo", "TEXT NOT NULL", ""},
                          {"subtotal", "INTEGER NOT NULL", ""},
                          {"applied", "INTEGER NOT NULL DEFAULT 0", ""},
                          {"time_created", "INTEGER NOT NULL", ""},
                          {"time_modified", "INTEGER NOT NULL", ""},
                          {"edit_sequence", "INTEGER NOT NULL", ""}},
                         {"CREATE INDEX IF NOT EXISTS invoices_customer ON invoices(customer_id);",
                          "CREATE INDEX IF NOT EXISTS invoices_ref_number ON invoices(ref_number);"},
                         ""};
    for (const char* column : {"bill_addr1", "bill_addr2", "bill_addr3", "bill_city", "bill_state", "bill_postal_code",
                               "bill_country"})
        invoices.Columns.push_back({column, "TEXT NOT NULL DEFAULT ''", ""});
    TableSchema lines{"invoice_lines",
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"invoice_id", "INTEGER NOT NULL REFERENCES invoices(id)", ""},
                       {"txn_line_id", "TEXT NOT NULL", ""},
                       {"item_id", "INTEGER REFERENCES items(id)", ""},
                       {"description", "TEXT NOT NULL", ""},
                       {"quantity", "TEXT NOT NULL", ""},
                       {"rate", "TEXT NOT NULL", ""},
                       {"amount", "INTEGER NOT NULL", ""}},
                      {"CREATE INDEX IF NOT EXISTS invoice_lines_invoice ON invoice_lines(invoice_id);"},
                      ""};
    return {invoices, lines};
}

InvoiceLine InvoiceStore::MakeLine(const XmlElement& lineAdd, int64_t now) {
    InvoiceLine line;
    std::optional<ListRecord> item;
    if (auto itemRef = lineAdd.Child("ItemRef")) {
        std::string named;
        item = items_.Resolve(*itemRef, named);
        if (!item) throw StatusError(QbxmlStatus::InvalidReference("Item", named, "Invoice line"));
        line.ItemListID = item->ListID;
        line.ItemFullName = item->Name;
    }
    line.Desc = lineAdd.TextAt("Desc").value_or(item ? DetailOf(items_, *item, "SalesOrPurchase/Desc") : "");
    auto quantity = lineAdd.TextAt("Quantity");
    auto rate = lineAdd.TextAt("Rate");
    auto amount = lineAdd.TextAt("Amount");
    if (!rate && !amount && item) {
        const std::string price = DetailOf(items_, *item, "SalesOrPurchase/Price");
        if (!price.empty()) rate = price;
    }
    if (quantity) line.Quantity = QbText::Decimal(QbText::ParseDecimal(*quantity));
    if (rate) line.Rate = QbText::Rate(*rate);
    if (amount) {
        line.AmountCents = QbText::ParseAmount(*amount);
    } else if (rate) {
        const double count = quantity ? QbText::ParseDecimal(*quantity) : 1.0;
        line.AmountCents = LineCents(count * QbText::ParseDecimal(*rate) * 100);
    }
    line.TxnLineID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    return line;
}

InvoiceRecord InvoiceStore::Add(const XmlElement& add, int64_t now) {
    InvoiceRecord invoice;
    std::string named;
    auto customer = customers_.Resolve(*add.Child("CustomerRef"), named);
    if (!customer) throw StatusError(QbxmlStatus::InvalidReference("Customer", named, "Invoice"));
    invoice.CustomerListID = customer->ListID;
    invoice.CustomerFullName = customer->Name;
    invoice.TxnDate = add.TextAt("TxnDate").value_or(QbText::Date(now));
    invoice.RefNumber = add.TextAt("RefNumber").value_or("");
    if (invoice.RefNumber.empty()) invoice.RefNumber = std::to_string(file_.TakeCounter("NextRefNumber"));
    const bool addressGiven = add.Child("BillAddress").has_value();
    for (const auto& part : AddressParts())
        invoice.BillAddress.push_back(addressGiven ? add.TextAt("BillAddress/" + part).value_or("")
                                                   : DetailOf(customers_, *customer, "BillAddress/" + part));
    invoice.IsPending = add.TextAt("IsPending").value_or("false") == "true";
    invoice.PONumber = add.TextAt("PONumber").value_or("");
    invoice.DueDate = add.TextAt("DueDate").value_or(invoice.TxnDate);
    invoice.Memo = add.TextAt("Memo").value_or("");
    invoice.TxnID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    invoice.TxnNumber = file_.TakeCounter("NextTxnNumber");
    invoice.TimeCreated = invoice.TimeModified = invoice.EditSequence = now;
    for (const XmlElement& lineAdd : add.Children("InvoiceLineAdd")) {
        invoice.Lines.push_back(MakeLine(lineAdd, now));
        invoice.SubtotalCents += invoice.Lines.back().AmountCents;
        if (std::llabs(invoice.SubtotalCents) > kMaxAmountCents)
            throw AmountRefused(QbText::Amount(invoice.SubtotalCents), "Subtotal");
    }

    SqliteStatement& insert = file_.Statement(
        std::string("INSERT INTO invoices(txn_id, txn_number, customer_id, txn_date, ref_number, is_pending,"
                    " po_number, due_date, memo, subtotal, time_created, time_modified, edit_sequence, ") +
        kAddressColumns + ") VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20)");
    insert.Bind(1, invoice.TxnID).Bind(2, invoice.TxnNumber).Bind(3, customer->Id).Bind(4, invoice.TxnDate);
    insert.Bind(5, invoice.RefNumber).Bind(6, int64_t{invoice.IsPending}).Bind(7, invoice.PONumber);
    insert.Bind(8, invoice.DueDate).Bind(9, invoice.Memo).Bind(10, invoice.SubtotalCents).Bind(11, now);
    insert.Bind(12, now).Bind(13, now);
    for (size_t i = 0; i < invoice.BillAddress.size(); ++i) insert.Bind(14 + static_cast<int>(i), invoice.BillAddress[i]);
    insert.Run();
    SqliteStatement& lastId = file_.Statement("SELECT last_insert_rowid()");
    lastId.Step();
    invoice.Id = lastId.Int(0);
    lastId.Reset();
    for (const InvoiceLine& line : invoice.Lines) {
        file_.Statement("INSERT INTO invoice_lines(invoice_id, txn_line_id, item_id, description, quantity, rate, amount)"
                        " VALUES(?1, ?2, (SELECT id FROM items WHERE list_id=?3), ?4, ?5, ?6, ?7)")
            .Bind(1, invoice.Id).Bind(2, line.TxnLineID).Bind(3, line.ItemListID).Bind(4, line.Desc)
            .Bind(5, line.Quantity).Bind(6, line.Rate).Bind(7, line.AmountCents)
            .Run();
    }
    customers_.AddToBalance(customer->Id, invoice.SubtotalCents);
    return invoice;
}

InvoiceRecord InvoiceStore::Read(const SqliteStatement& row) const {
    InvoiceRecord invoice;
    invoice.Id = row.Int(0);
    invoice.TxnID = row.Text(1);
    invoice.TxnNumber = row.Int(2);
    invoice.CustomerListID = row.Text(3);
    invoice.CustomerFullName = row.Text(4);
    invoice.TxnDate = row.Text(5);
    invoice.RefNumber = row.Text(6);
    invoice.IsPending = row.Int(7) != 0;
    invoice.PONumber = row.Text(8);
    invoice.DueDate = row.Text(9);
    invoice.Memo = row.Text(10);
    invoice.SubtotalCents = row.Int(11);
    invoice.AppliedCents = row.Int(12);
    invoice.TimeCreated = row.Int(13);
    invoice.TimeModified = row.Int(14);
    invoice.EditSequence = row.Int(15);
    for (size_t i = 0; i < AddressParts().size(); ++i) invoice.BillAddress.push_back(row.Text(16 + static_cast<int>(i)));
    return invoice;
}

void InvoiceStore::ReadLines(InvoiceRecord& invoice) {
    SqliteStatement& select = file_.Statement(
        "SELECT l.txn_line_id, coalesce(it.list_id, ''), coalesce(it.name, ''), l.description, l.quantity, l.rate,"
        " l.amount FROM invoice_lines l LEFT JOIN items it ON it.id = l.item_id WHERE l.invoice_id=?1 ORDER BY l.id");
    select.Bind(1, invoice.Id);
    while (select.Step())
        invoice.Lines.push_back({select.Text(0), select.Text(1), select.Text(2), select.Text(3), select.Text(4),
                                 select.Text(5), select.Int(6)});
}

std::vector<InvoiceRecord> InvoiceStore::Select(const std::string& sql,
                                                const std::function<void(SqliteStatement&)>& bind, bool withLines) {
    SqliteStatement& select = file_.Statement(sql);
    bind(select);
    std::vector<InvoiceRecord> invoices;
    while (select.Step()) invoices.push_back(Read(select));
    select.Reset();
    if (withLines)
        for (InvoiceRecord& invoice : invoices) ReadLines(invoice);
    return invoices;
}

std::optional<InvoiceRecord> InvoiceStore::FindByTxnId(const std::string& txnId, bool withLines) {
    auto found = Select(select_ + "WHERE i.txn_id=?1", [&](SqliteStatement& s) { s.Bind(1, txnId); }, withLines);
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<InvoiceRecord> InvoiceStore::FindByRefNumber(const std::string& refNumber, bool withLines) {
    return Select(select_ + "WHERE i.ref_number=?1 ORDER BY i.id", [&](SqliteStatement& s) { s.Bind(1, refNumber); },
                  withLines);
}

namespace {
constexpr const char* kInvoiceWhere =
    "WHERE i.id > ?1 AND (?2 = '' OR i.txn_date >= ?2) AND (?3 = '' OR i.txn_date <= ?3)"
    " AND (?4 = 0 OR i.customer_id = ?4) AND (?5 < 0 OR (i.subtotal = i.applied) = ?5) ";
}

void InvoiceStore::BindFilter(SqliteStatement& statement, const InvoiceFilter& filter, int64_t afterId) const {
    statement.Bind(1, afterId).Bind(2, filter.FromDate).Bind(3, filter.ToDate).Bind(4, filter.CustomerId);
    statement.Bind(5, int64_t{filter.Paid});
}

std::vector<InvoiceRecord> InvoiceStore::Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit,
                                              bool withLines) {
    return Select(select_ + kInvoiceWhere + (limit == NoLimit ? "ORDER BY i.id" : "ORDER BY i.id LIMIT ?6"),
                  [&](SqliteStatement& s) {
                      BindFilter(s, filter, afterId);
                      if (limit != NoLimit) s.Bind(6, limit);
                  },
                  withLines);
}

int64_t InvoiceStore::Count(const InvoiceFilter& filter) {
    SqliteStatement& count = file_.Statement(std::string("SELECT count(*) FROM invoices i ") + kInvoiceWhere);
    BindFilter(count, filter, 0);
    count.Step();
    const int64_t total = count.Int(0);
    count.Reset();
    return total;
}

void InvoiceStore::WriteRet(QbxmlWriter& out, const InvoiceRecord& invoice) const {
    out.Open("InvoiceRet");
    out.Element("TxnID", invoice.TxnID);
    out.Element("TimeCreated", QbText::DateTime(invoice.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(invoice.TimeModified));
    out.Element("EditSequence", std::to_string(invoice.EditSequence));
    out.Element("TxnNumber", std::to_string(invoice.TxnNumber));
    out.Open("CustomerRef");
    out.Element("ListID", invoice.CustomerListID);
    out.Element("FullName", invoice.CustomerFullName);
    out.Close("CustomerRef");
    out.Element("TxnDate", invoice.TxnDate);
    out.Element("RefNumber", invoice.RefNumber);
    std::vector<std::pair<std::string, std::string>> address;
    for (size_t i = 0; i < AddressParts().size(); ++i)
        address.emplace_back("BillAddress/" + AddressParts()[i], invoice.BillAddress[i]);
    out.Fields(address);
    out.Element("IsPending", QbText::Bool(invoice.IsPending));
    out.Fields({{"PONumber", invoice.PONumber}});
    out.Element("DueDate", invoice.DueDate);
    out.Element("Subtotal", QbText::Amount(invoice.SubtotalCents));
    out.Element("SalesTaxTotal", "0.00");
    out.Element("AppliedAmount", QbText::Amount(-invoice.AppliedCents));
    out.Element("BalanceRemaining", QbText::Amount(invoice.SubtotalCents - invoice.AppliedCents));
    out.Fields({{"Memo", invoice.Memo}});
    out.Element("IsPaid", QbText::Bool(invoice.SubtotalCents == invoice.AppliedCents));
    for (const InvoiceLine& line : invoice.Lines) {
        out.Open("InvoiceLineRet");
        out.Element("TxnLineID", line.TxnLineID);
        if (!line.ItemListID.empty()) {
            out.Open("ItemRef");
            out.Element("ListID", line.ItemListID);
            out.Element("FullName", line.ItemFullName);
            out.Close("ItemRef");
        }
        out.Fields({{"Desc", line.Desc}, {"Quantity", line.Quantity}, {"Rate", line.Rate}});
        out.Element("Amount", QbText::Amount(line.AmountCents));
        out.Close("InvoiceLineRet");
    }
    out.Close("InvoiceRet");
}

}  // namespace tarn
