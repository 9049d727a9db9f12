#include "qbsim/BillPaymentStore.h"

#include "qbsim/QbText.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

constexpr const char* kColumns =
    "id, txn_id, txn_number, vendor_id, bank_account, ap_account, txn_date, ref_number, memo, to_be_printed, amount,"
    " time_created, time_modified, edit_sequence";

constexpr const char* kWhere =
    "WHERE id > ?1 AND (?2 = '' OR txn_date >= ?2) AND (?3 = '' OR txn_date <= ?3) AND (?4 = 0 OR vendor_id = ?4)"
    " AND (?8 < 0 OR time_modified >= ?8) AND (?9 < 0 OR time_modified <= ?9)"
    " AND (?10 = '' OR ref_number >= ?10) AND (?11 = '' OR ref_number <= ?11)"
    " AND (?13 = '' OR ref_number LIKE ?13 ESCAPE '!') ";

void BindFilter(SqliteStatement& s, const InvoiceFilter& filter, int64_t afterId) {
    s.Bind(1, afterId).Bind(2, filter.FromDate).Bind(3, filter.ToDate).Bind(4, filter.CustomerId);
    s.Bind(8, filter.FromModified).Bind(9, filter.ToModified).Bind(10, filter.FromRefNumber).Bind(11, filter.ToRefNumber);
    s.Bind(13, filter.RefNumberLike);
}

}  // namespace

BillPaymentStore::BillPaymentStore(CompanyFile& file, BillStore& bills, ListStore& vendors, ListStore& accounts)
    : file_(file), bills_(bills), vendors_(vendors), accounts_(accounts) {}

std::vector<TableSchema> BillPaymentStore::Schemas() {
    TableSchema payments{"bill_payments",
                         {{"id", "INTEGER PRIMARY KEY", ""},
                          {"txn_id", "TEXT NOT NULL UNIQUE", ""},
                          {"txn_number", "INTEGER NOT NULL", ""},
                          {"vendor_id", "INTEGER NOT NULL REFERENCES vendors(id)", ""},
                          {"bank_account", "TEXT NOT NULL", ""},
                          {"ap_account", "TEXT NOT NULL", ""},
                          {"txn_date", "TEXT NOT NULL", ""},
                          {"ref_number", "TEXT NOT NULL", ""},
                          {"memo", "TEXT NOT NULL", ""},
                          {"to_be_printed", "INTEGER NOT NULL", ""},
                          {"amount", "INTEGER NOT NULL", ""},
                          {"time_created", "INTEGER NOT NULL", ""},
                          {"time_modified", "INTEGER NOT NULL", ""},
                          {"edit_sequence", "INTEGER NOT NULL", ""}},
                         {"CREATE INDEX IF NOT EXISTS bill_payments_vendor ON bill_payments(vendor_id);"},
                         ""};
    TableSchema links{"bill_payment_links",
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"payment_id", "INTEGER NOT NULL REFERENCES bill_payments(id)", ""},
                       {"bill_id", "INTEGER NOT NULL REFERENCES bills(id)", ""},
                       {"amount", "INTEGER NOT NULL", ""}},
                      {"CREATE INDEX IF NOT EXISTS bill_payment_links_payment ON bill_payment_links(payment_id);"},
                      ""};
    return {payments, links};
}

BillPaymentRecord BillPaymentStore::Add(const XmlElement& add, int64_t now) {
    BillPaymentRecord payment;
    std::string named;
    auto vendor = vendors_.Resolve(*add.Child("PayeeEntityRef"), named);
    if (!vendor) throw StatusError(QbxmlStatus::InvalidReference("Vendor", named, "BillPaymentCheck"));
    payment.VendorId = vendor->Id;
    auto bank = accounts_.Resolve(*add.Child("BankAccountRef"), named);
    if (!bank) throw StatusError(QbxmlStatus::InvalidReference("Account", named, "BillPaymentCheck"));
    payment.BankListID = bank->ListID;
    if (auto ap = add.Child("APAccountRef")) {
        auto account = accounts_.Resolve(*ap, named);
        if (!account) throw StatusError(QbxmlStatus::InvalidReference("Account", named, "BillPaymentCheck"));
        payment.APAccountListID = account->ListID;
    }
    payment.TxnDate = add.TextAt("TxnDate").value_or(QbText::Date(now));
    payment.RefNumber = add.TextAt("RefNumber").value_or("");
    if (QbText::Characters(payment.RefNumber) > 11) throw StatusError(QbxmlStatus::TooLong(payment.RefNumber, "RefNumber"));
    payment.IsToBePrinted = QbText::IsTrue(add.TextAt("IsToBePrinted").value_or("false"));
    payment.Memo = add.TextAt("Memo").value_or("");
    for (const XmlElement& applied : add.Children("AppliedToTxnAdd")) {
        const std::string txnId = applied.TextAt("TxnID").value_or("");
        auto bill = bills_.FindByTxnId(txnId, false);
        if (!bill || bill->VendorId != payment.VendorId)
            throw StatusError(QbxmlStatus::InvalidReference("Bill", txnId, "BillPaymentCheck"));
        const int64_t cents = QbText::ParseAmount(applied.TextAt("PaymentAmount").value_or("0"));
        if (cents > bill->AmountCents - bill->PaidCents)
            throw StatusError(QbxmlStatus::TxnRefused("The " + QbText::Amount(cents) + " applied is more than the " +
                                                      QbText::Amount(bill->AmountCents - bill->PaidCents) +
                                                      " open on bill \"" + bill->RefNumber + "\"."));
        bills_.AddPaid(bill->Id, cents, now);
        payment.Applied.emplace_back(bill->Id, cents);
        payment.AmountCents += cents;
    }
    payment.TxnID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    payment.TxnNumber = file_.TakeCounter("NextTxnNumber");
    payment.TimeCreated = payment.TimeModified = payment.EditSequence = now;
    file_.Statement("INSERT INTO bill_payments(txn_id, txn_number, vendor_id, bank_account, ap_account, txn_date,"
                    " ref_number, memo, to_be_printed, amount, time_created, time_modified, edit_sequence)"
                    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)")
        .Bind(1, payment.TxnID).Bind(2, payment.TxnNumber).Bind(3, payment.VendorId).Bind(4, payment.BankListID)
        .Bind(5, payment.APAccountListID).Bind(6, payment.TxnDate).Bind(7, payment.RefNumber).Bind(8, payment.Memo)
        .Bind(9, int64_t{payment.IsToBePrinted}).Bind(10, payment.AmountCents).Bind(11, now).Bind(12, now).Bind(13, now)
        .Run();
    payment.Id = file_.LastInsertId();
    for (const auto& [billId, cents] : payment.Applied)
        file_.Statement("INSERT INTO bill_payment_links(payment_id, bill_id, amount) VALUES(?1, ?2, ?3)")
            .Bind(1, payment.Id).Bind(2, billId).Bind(3, cents)
            .Run();
    vendors_.AddToBalance(payment.VendorId, -payment.AmountCents);
    return payment;
}

void BillPaymentStore::Delete(const BillPaymentRecord& payment) {
    for (const auto& [billId, cents] : payment.Applied) bills_.AddPaid(billId, -cents, payment.TimeModified);
    file_.Statement("DELETE FROM bill_payment_links WHERE payment_id=?1").Bind(1, payment.Id).Run();
    file_.Statement("DELETE FROM bill_payments WHERE id=?1").Bind(1, payment.Id).Run();
    vendors_.AddToBalance(payment.VendorId, payment.AmountCents);
}

std::vector<BillPaymentRecord> BillPaymentStore::Select(const std::string& where,
                                                        const std::function<void(SqliteStatement&)>& bind) {
    SqliteStatement& select = file_.Statement(std::string("SELECT ") + kColumns + " FROM bill_payments " + where);
    bind(select);
    std::vector<BillPaymentRecord> payments;
    while (select.Step()) {
        BillPaymentRecord p;
        p.Id = select.Int(0);
        p.TxnID = select.Text(1);
        p.TxnNumber = select.Int(2);
        p.VendorId = select.Int(3);
        p.BankListID = select.Text(4);
        p.APAccountListID = select.Text(5);
        p.TxnDate = select.Text(6);
        p.RefNumber = select.Text(7);
        p.Memo = select.Text(8);
        p.IsToBePrinted = select.Int(9) != 0;
        p.AmountCents = select.Int(10);
        p.TimeCreated = select.Int(11);
        p.TimeModified = select.Int(12);
        p.EditSequence = select.Int(13);
        payments.push_back(std::move(p));
    }
    select.Reset();
    for (BillPaymentRecord& p : payments) {
        SqliteStatement& links = file_.Statement("SELECT bill_id, amount FROM bill_payment_links WHERE payment_id=?1 ORDER BY id");
        links.Bind(1, p.Id);
        while (links.Step()) p.Applied.emplace_back(links.Int(0), links.Int(1));
        links.Reset();
    }
    return payments;
}

std::optional<BillPaymentRecord> BillPaymentStore::FindByTxnId(const std::string& txnId) {
    auto found = Select("WHERE txn_id=?1", [&](SqliteStatement& s) { s.Bind(1, txnId); });
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<BillPaymentRecord> BillPaymentStore::Page(const InvoiceFilter& filter, int64_t afterId, int64_t limit) {
    return Select(std::string(kWhere) + (limit == InvoiceStore::NoLimit ? "ORDER BY id" : "ORDER BY id LIMIT ?6"),
                  [&](SqliteStatement& s) {
                      BindFilter(s, filter, afterId);
                      if (limit != InvoiceStore::NoLimit) s.Bind(6, limit);
                  });
}

int64_t BillPaymentStore::Count(const InvoiceFilter& filter) {
    SqliteStatement& count = file_.Statement(std::string("SELECT count(*) FROM bill_payments ") + kWhere);
    BindFilter(count, filter, 0);
    return count.FirstInt();
}

void BillPaymentStore::WriteRet(QbxmlWriter& out, const BillPaymentRecord& payment) {
    const auto vendor = vendors_.FindById(payment.VendorId);
    const auto bank = accounts_.FindByListId(payment.BankListID);
    const auto ap = payment.APAccountListID.empty() ? std::nullopt : accounts_.FindByListId(payment.APAccountListID);
    out.Open("BillPaymentCheckRet");
    out.Element("TxnID", payment.TxnID);
    out.Element("TimeCreated", QbText::DateTime(payment.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(payment.TimeModified));
    out.Element("EditSequence", std::to_string(payment.EditSequence));
    out.Element("TxnNumber", std::to_string(payment.TxnNumber));
    std::vector<std::pair<std::string, std::string>> fields{{"PayeeEntityRef/ListID", vendor->ListID},
                                                            {"PayeeEntityRef/FullName", vendor->FullName}};
    if (ap) fields.insert(fields.end(), {{"APAccountRef/ListID", ap->ListID}, {"APAccountRef/FullName", ap->FullName}});
    out.Fields(fields);
    out.Element("TxnDate", payment.TxnDate);
    if (bank) out.Fields({{"BankAccountRef/ListID", bank->ListID}, {"BankAccountRef/FullName", bank->FullName}});
    out.Element("Amount", QbText::Amount(payment.AmountCents));
    out.Fields({{"RefNumber", payment.RefNumber}, {"Memo", payment.Memo}});
    out.Element("IsToBePrinted", QbText::Bool(payment.IsToBePrinted));
    for (const auto& [billId, cents] : payment.Applied) {
        const auto bill = bills_.FindById(billId);
        if (!bill) continue;
        out.Open("AppliedToTxnRet");
        out.Element("TxnID", bill->TxnID);
        out.Element("TxnType", "Bill");
        out.Element("TxnDate", bill->TxnDate);
        out.Fields({{"RefNumber", bill->RefNumber}});
        out.Element("BalanceRemaining", QbText::Amount(bill->AmountCents - bill->PaidCents));
        out.Element("Amount", QbText::Amount(cents));
        out.Close("AppliedToTxnRet");
    }
    out.Close("BillPaymentCheckRet");
}

}  // namespace tarn
