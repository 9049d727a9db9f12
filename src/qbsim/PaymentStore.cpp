#include "qbsim/PaymentStore.h"

#include <algorithm>

#include "qbsim/QbText.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

constexpr const char* kColumns =
    "id, txn_id, txn_number, customer_id, txn_date, ref_number, total, memo, deposit_to, time_created,"
    " time_modified, edit_sequence, kept";

StatusError Refused(const std::string& message) { return StatusError(QbxmlStatus::TxnRefused(message)); }

}  // namespace

int64_t PaymentRecord::UsedCents() const {
    int64_t used = 0;
    for (const PaymentLink& link : Links)
        if (link.CreditId == 0) used += link.AmountCents;
    return used;
}

PaymentStore::PaymentStore(CompanyFile& file, InvoiceStore& invoices, ListStore& customers, ListStore& accounts)
    : file_(file),
      invoices_(invoices),
      customers_(customers),
      accounts_(accounts),
      refLists_([this](const std::string& ref) { return ref == "ARAccountRef" ? &accounts_ : nullptr; }) {}

std::vector<TableSchema> PaymentStore::Schemas() {
    TableSchema payments{"payments",
                         {{"id", "INTEGER PRIMARY KEY", ""},
                          {"txn_id", "TEXT NOT NULL UNIQUE", ""},
                          {"txn_number", "INTEGER NOT NULL", ""},
                          {"customer_id", "INTEGER NOT NULL REFERENCES customers(id)", ""},
                          {"txn_date", "TEXT NOT NULL", ""},
                          {"ref_number", "TEXT NOT NULL", ""},
                          {"total", "INTEGER NOT NULL", ""},
                          {"memo", "TEXT NOT NULL", ""},
                          {"deposit_to", "TEXT NOT NULL", ""},
                          {"time_created", "INTEGER NOT NULL", ""},
                          {"time_modified", "INTEGER NOT NULL", ""},
                          {"edit_sequence", "INTEGER NOT NULL", ""},
                          {"kept", "TEXT NOT NULL DEFAULT ''", ""}},
                         {"CREATE INDEX IF NOT EXISTS payments_customer ON payments(customer_id);",
                          "CREATE INDEX IF NOT EXISTS payments_ref_number ON payments(ref_number);"},
                         ""};
    TableSchema links{"payment_links",
                      {{"id", "INTEGER PRIMARY KEY", ""},
                       {"payment_id", "INTEGER NOT NULL REFERENCES payments(id)", ""},
                       {"invoice_id", "INTEGER NOT NULL REFERENCES invoices(id)", ""},
                       {"credit_id", "INTEGER NOT NULL", ""},
                       {"amount", "INTEGER NOT NULL", ""}},
                      {"CREATE INDEX IF NOT EXISTS payment_links_payment ON payment_links(payment_id);"},
                      ""};
    return {payments, links};
}

void PaymentStore::Apply(PaymentRecord& payment, int64_t invoiceId, int64_t creditId, int64_t cents, int64_t now) {
    if (cents <= 0) return;
    payment.Links.push_back({invoiceId, creditId, cents});
    invoices_.AddApplied(invoiceId, cents, now);
    if (creditId != 0) invoices_.AddApplied(creditId, cents, now);
}

PaymentRecord PaymentStore::Add(const XmlElement& add, int64_t now) {
    PaymentRecord payment;
    std::string named;
    auto customer = customers_.Resolve(*add.Child("CustomerRef"), named);
    if (!customer) throw StatusError(QbxmlStatus::InvalidReference("Customer", named, "ReceivePayment"));
    payment.CustomerId = customer->Id;
    payment.TxnDate = add.TextAt("TxnDate").value_or(QbText::Date(now));
    if (!QbText::IsDate(payment.TxnDate))
        throw StatusError(QbxmlStatus::InvalidValue(3020, "There was an error when converting the date value \"" +
                                                              payment.TxnDate + "\" in the field \"TxnDate\"."));
    payment.RefNumber = add.TextAt("RefNumber").value_or("");
    if (QbText::Characters(payment.RefNumber) > 11) throw StatusError(QbxmlStatus::TooLong(payment.RefNumber, "RefNumber"));
    payment.TotalCents = QbText::ParseAmount(add.TextAt("TotalAmount").value_or("0"));
    if (payment.TotalCents < 0) throw Refused("The TotalAmount of a payment cannot be negative.");
    payment.Memo = add.TextAt("Memo").value_or("");
    if (auto deposit = add.Child("DepositToAccountRef")) {
        auto account = accounts_.Resolve(*deposit, named);
        if (!account) throw StatusError(QbxmlStatus::InvalidReference("Account", named, "ReceivePayment"));
        payment.DepositToListID = account->ListID;
    }
    // The A/R account and the payment method are kept as data; QuickBooks
    // names the A/R account of a payment that gives none.
    payment.Kept.Take(add, {"ARAccountRef", "PaymentMethodRef"}, refLists_, "ReceivePayment");
    if (!payment.Kept.Has("ARAccountRef")) {
        ListFilter all;
        all.Active = -1;
        std::optional<ListRecord> receivable;
        accounts_.VisitPage(all, "", ListStore::NoLimit, [&](const ListRecord& account) {
            if (!receivable && account.Value("AccountType") == "AccountsReceivable") receivable = account;
        });
        payment.Kept.DefaultRef("ARAccountRef", receivable);
    }
    payment.TxnID = QbText::TxnId(file_.TakeCounter("NextTxnID"), now);
    payment.TxnNumber = file_.TakeCounter("NextTxnNumber");
    payment.TimeCreated = payment.TimeModified = payment.EditSequence = now;
    file_.Statement("INSERT INTO payments(txn_id, txn_number, customer_id, txn_date, ref_number, total, memo, deposit_to,"
                    " time_created, time_modified, edit_sequence, kept)"
                    " VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12)")
        .Bind(1, payment.TxnID).Bind(2, payment.TxnNumber).Bind(3, payment.CustomerId).Bind(4, payment.TxnDate)
        .Bind(5, payment.RefNumber).Bind(6, payment.TotalCents).Bind(7, payment.Memo).Bind(8, payment.DepositToListID)
        .Bind(9, now).Bind(10, now).Bind(11, now).Bind(12, payment.Kept.Text())
        .Run();
    payment.Id = file_.LastInsertId();

    auto openInvoice = [&](const std::string& txnId) {
        auto invoice = invoices_.FindByTxnId(txnId, false);
        if (!invoice || invoice->TxnType != "Invoice" || invoice->CustomerId != payment.CustomerId)
            throw StatusError(QbxmlStatus::InvalidReference("Invoice", txnId, "ReceivePayment"));
        return *invoice;
    };
    int64_t remaining = payment.TotalCents;
    if (QbText::IsTrue(add.TextAt("IsAutoApply").value_or("false"))) {
        // The oldest open invoices first, until the money is used.
        InvoiceFilter open;
        open.CustomerId = payment.CustomerId;
        open.Paid = 0;
        auto invoices = invoices_.Page(open, 0, InvoiceStore::NoLimit, false);
        std::stable_sort(invoices.begin(), invoices.end(),
                         [](const InvoiceRecord& a, const InvoiceRecord& b) { return a.DueDate < b.DueDate; });
        for (const InvoiceRecord& invoice : invoices) {
            const int64_t cents = std::min(remaining, invoice.TotalCents() - invoice.AppliedCents);
            Apply(payment, invoice.Id, 0, cents, now);
            remaining -= std::max<int64_t>(cents, 0);
        }
    }
    for (const XmlElement& applied : add.Children("AppliedToTxnAdd")) {
        const InvoiceRecord invoice = openInvoice(applied.TextAt("TxnID").value_or(""));
        int64_t open = invoice.TotalCents() - invoice.AppliedCents;
        for (const PaymentLink& link : payment.Links)
            if (link.InvoiceId == invoice.Id) open -= link.AmountCents;
        for (const XmlElement& credit : applied.Children("SetCredit")) {
            const std::string creditId = credit.TextAt("CreditTxnID").value_or("");
            auto memo = invoices_.FindByTxnId(creditId, false);
            if (!memo || memo->TxnType != "CreditMemo" || memo->CustomerId != payment.CustomerId)
                throw StatusError(QbxmlStatus::InvalidReference("CreditMemo", creditId, "ReceivePayment"));
            const int64_t cents = QbText::ParseAmount(credit.TextAt("AppliedAmount").value_or("0"));
            if (cents > memo->TotalCents() - memo->AppliedCents)
                throw Refused("The credit of " + QbText::Amount(cents) + " is more than the " +
                              QbText::Amount(memo->TotalCents() - memo->AppliedCents) + " left on credit memo \"" +
                              memo->RefNumber + "\".");
            if (cents > open)
                throw Refused("The " + QbText::Amount(cents) + " applied is more than the " + QbText::Amount(open) +
                              " open on invoice \"" + invoice.RefNumber + "\".");
            Apply(payment, invoice.Id, memo->Id, cents, now);
            open -= cents;
        }
        const int64_t cents = QbText::ParseAmount(applied.TextAt("PaymentAmount").value_or("0"));
        if (cents > open)
            throw Refused("The " + QbText::Amount(cents) + " applied is more than the " + QbText::Amount(open) +
                          " open on invoice \"" + invoice.RefNumber + "\".");
        if (cents > remaining)
            throw Refused("The payments applied add up to more than the TotalAmount " +
                          QbText::Amount(payment.TotalCents) + ".");
        Apply(payment, invoice.Id, 0, cents, now);
        remaining -= cents;
    }
    for (const PaymentLink& link : payment.Links)
        file_.Statement("INSERT INTO payment_links(payment_id, invoice_id, credit_id, amount) VALUES(?1, ?2, ?3, ?4)")
            .Bind(1, payment.Id).Bind(2, link.InvoiceId).Bind(3, link.CreditId).Bind(4, link.AmountCents)
            .Run();
    customers_.AddToBalance(payment.CustomerId, -payment.TotalCents);
    return payment;
}

void PaymentStore::Delete(const PaymentRecord& payment) {
    for (const PaymentLink& link : payment.Links) {
        invoices_.AddApplied(link.InvoiceId, -link.AmountCents, payment.TimeModified);
        if (link.CreditId != 0) invoices_.AddApplied(link.CreditId, -link.AmountCents, payment.TimeModified);
    }
    file_.Statement("DELETE FROM payment_links WHERE payment_id=?1").Bind(1, payment.Id).Run();
    file_.Statement("DELETE FROM payments WHERE id=?1").Bind(1, payment.Id).Run();
    customers_.AddToBalance(payment.CustomerId, payment.TotalCents);
}

std::vector<PaymentRecord> PaymentStore::Select(const std::string& where,
                                                const std::function<void(SqliteStatement&)>& bind) {
    SqliteStatement& select = file_.Statement(std::string("SELECT ") + kColumns + " FROM payments " + where);
    bind(select);
    std::vector<PaymentRecord> payments;
    while (select.Step()) {
        PaymentRecord p;
        p.Id = select.Int(0);
        p.TxnID = select.Text(1);
        p.TxnNumber = select.Int(2);
        p.CustomerId = select.Int(3);
        p.TxnDate = select.Text(4);
        p.RefNumber = select.Text(5);
        p.TotalCents = select.Int(6);
        p.Memo = select.Text(7);
        p.DepositToListID = select.Text(8);
        p.TimeCreated = select.Int(9);
        p.TimeModified = select.Int(10);
        p.EditSequence = select.Int(11);
        p.Kept = KeptFields(select.Text(12));
        payments.push_back(std::move(p));
    }
    select.Reset();
    for (PaymentRecord& p : payments) {
        SqliteStatement& links =
            file_.Statement("SELECT invoice_id, credit_id, amount FROM payment_links WHERE payment_id=?1 ORDER BY id");
        links.Bind(1, p.Id);
        while (links.Step()) p.Links.push_back({links.Int(0), links.Int(1), links.Int(2)});
        links.Reset();
    }
    return payments;
}

std::optional<PaymentRecord> PaymentStore::FindByTxnId(const std::string& txnId) {
    auto found = Select("WHERE txn_id=?1", [&](SqliteStatement& s) { s.Bind(1, txnId); });
    if (found.empty()) return std::nullopt;
    return found.front();
}

std::vector<PaymentRecord> PaymentStore::FindByRefNumber(const std::string& refNumber) {
    return Select("WHERE ref_number=?1 ORDER BY id", [&](SqliteStatement& s) { s.Bind(1, refNumber); });
}

namespace {
constexpr const char* kPaymentWhere =
    "WHERE id > ?1 AND (?2 = '' OR txn_date >= ?2) AND (?3 = '' OR txn_date <= ?3)"
    " AND (?4 = 0 OR customer_id = ?4) AND (?8 < 0 OR time_modified >= ?8) AND (?9 < 0 OR time_modified <= ?9)"
    " AND (?10 = '' OR ref_number >= ?10) AND (?11 = '' OR ref_number <= ?11)"
    " AND (?13 = '' OR ref_number LIKE ?13 ESCAPE '!') ";

void BindPaymentFilter(SqliteStatement& s, const PaymentFilter& filter, int64_t afterId) {
    s.Bind(1, afterId).Bind(2, filter.FromDate).Bind(3, filter.ToDate).Bind(4, filter.CustomerId);
    s.Bind(8, filter.FromModified).Bind(9, filter.ToModified).Bind(10, filter.FromRefNumber).Bind(11, filter.ToRefNumber);
    s.Bind(13, filter.RefNumberLike);
}
}  // namespace

std::vector<PaymentRecord> PaymentStore::Page(const PaymentFilter& filter, int64_t afterId, int64_t limit) {
    return Select(std::string(kPaymentWhere) + (limit == InvoiceStore::NoLimit ? "ORDER BY id" : "ORDER BY id LIMIT ?6"),
                  [&](SqliteStatement& s) {
                      BindPaymentFilter(s, filter, afterId);
                      if (limit != InvoiceStore::NoLimit) s.Bind(6, limit);
                  });
}

int64_t PaymentStore::Count(const PaymentFilter& filter) {
    SqliteStatement& count = file_.Statement(std::string("SELECT count(*) FROM payments ") + kPaymentWhere);
    BindPaymentFilter(count, filter, 0);
    return count.FirstInt();
}

bool PaymentStore::UsesCustomer(int64_t customerId) {
    return file_.Statement("SELECT 1 FROM payments WHERE customer_id=?1 LIMIT 1").Bind(1, customerId).HasRow();
}

bool PaymentStore::KeepsReference(const std::string& listId) {
    return file_.Statement("SELECT 1 FROM payments WHERE instr(kept, ?1) > 0 LIMIT 1").Bind(1, KeptFields::ValueMark(listId)).HasRow();
}

void PaymentStore::WriteRet(QbxmlWriter& out, const PaymentRecord& payment) {
    const auto customer = customers_.FindById(payment.CustomerId);
    out.Open("ReceivePaymentRet");
    out.Element("TxnID", payment.TxnID);
    out.Element("TimeCreated", QbText::DateTime(payment.TimeCreated));
    out.Element("TimeModified", QbText::DateTime(payment.TimeModified));
    out.Element("EditSequence", std::to_string(payment.EditSequence));
    out.Element("TxnNumber", std::to_string(payment.TxnNumber));
    // In the order of QuickBooks' ReceivePaymentRet (Intuit's On-Screen Reference).
    out.Fields({{"CustomerRef/ListID", customer->ListID}, {"CustomerRef/FullName", customer->FullName}});
    payment.Kept.Write(out, {"ARAccountRef"});
    out.Element("TxnDate", payment.TxnDate);
    out.Fields({{"RefNumber", payment.RefNumber}});
    out.Element("TotalAmount", QbText::Amount(payment.TotalCents));
    payment.Kept.Write(out, {"PaymentMethodRef"});
    out.Fields({{"Memo", payment.Memo}});
    if (auto account = payment.DepositToListID.empty() ? std::nullopt : accounts_.FindByListId(payment.DepositToListID))
        out.Fields({{"DepositToAccountRef/ListID", account->ListID}, {"DepositToAccountRef/FullName", account->FullName}});
    out.Element("UnusedPayment", QbText::Amount(payment.TotalCents - payment.UsedCents()));
    out.Element("UnusedCredits", "0.00");
    // One AppliedToTxnRet per invoice, with the credits set on it.
    std::vector<int64_t> invoices;
    for (const PaymentLink& link : payment.Links)
        if (std::find(invoices.begin(), invoices.end(), link.InvoiceId) == invoices.end()) invoices.push_back(link.InvoiceId);
    for (int64_t invoiceId : invoices) {
        const auto invoice = invoices_.FindById(invoiceId);
        if (!invoice) continue;
        int64_t cash = 0;
        for (const PaymentLink& link : payment.Links)
            if (link.InvoiceId == invoiceId && link.CreditId == 0) cash += link.AmountCents;
        out.Open("AppliedToTxnRet");
        out.Element("TxnID", invoice->TxnID);
        out.Element("TxnType", "Invoice");
        out.Element("TxnDate", invoice->TxnDate);
        out.Fields({{"RefNumber", invoice->RefNumber}});
        out.Element("BalanceRemaining", QbText::Amount(invoice->TotalCents() - invoice->AppliedCents));
        out.Element("Amount", QbText::Amount(cash));
        for (const PaymentLink& link : payment.Links) {
            if (link.InvoiceId != invoiceId || link.CreditId == 0) continue;
            const auto memo = invoices_.FindById(link.CreditId);
            if (!memo) continue;
            LinkedTxn{memo->TxnID, "CreditMemo", memo->TxnDate, memo->RefNumber, -link.AmountCents}.Write(out, "AMTTYPE");
        }
        out.Close("AppliedToTxnRet");
    }
    out.Close("ReceivePaymentRet");
}

}  // namespace tarn
