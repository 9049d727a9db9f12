#include "qbsim/TransactionQuery.h"

#include <algorithm>

#include "qbsim/QbText.h"

namespace tarn {

namespace {

// Every transaction as TransactionQuery reports it, by TxnNumber (one
// counter numbers all of them, in the order they were entered).
constexpr const char* kAll =
    "WITH txns(txn_number, txn_type, txn_id, time_created, time_modified, entity, account, txn_date, ref_number, amount,"
    " memo) AS ("
    "SELECT i.txn_number, i.txn_type, i.txn_id, i.time_created, i.time_modified, c.list_id, '', i.txn_date,"
    " i.ref_number, i.subtotal + i.sales_tax, i.memo FROM invoices i JOIN customers c ON c.id = i.customer_id"
    " UNION ALL SELECT p.txn_number, 'ReceivePayment', p.txn_id, p.time_created, p.time_modified, c.list_id,"
    " p.deposit_to, p.txn_date, p.ref_number, p.total, p.memo FROM payments p JOIN customers c ON c.id = p.customer_id"
    " UNION ALL SELECT b.txn_number, 'Bill', b.txn_id, b.time_created, b.time_modified, v.list_id, b.ap_account,"
    " b.txn_date, b.ref_number, b.amount, b.memo FROM bills b JOIN vendors v ON v.id = b.vendor_id"
    " UNION ALL SELECT b.txn_number, 'BillPaymentCheck', b.txn_id, b.time_created, b.time_modified, v.list_id,"
    " b.bank_account, b.txn_date, b.ref_number, b.amount, b.memo FROM bill_payments b JOIN vendors v ON v.id = b.vendor_id"
    " UNION ALL SELECT t.txn_number, t.txn_type, t.txn_id, t.time_created, t.time_modified, t.entity, t.account,"
    " t.txn_date, t.ref_number, t.amount, t.memo FROM ledger_txns t) ";

constexpr const char* kWhere =
    "WHERE txn_number > ?1 AND (?2 < 0 OR time_modified >= ?2) AND (?3 < 0 OR time_modified <= ?3)"
    " AND (?4 = '' OR txn_date >= ?4) AND (?5 = '' OR txn_date <= ?5) AND (?6 = '' OR entity = ?6)"
    " AND (?7 = '' OR account = ?7) AND (?8 = '' OR instr(?8, ',' || txn_type || ',') > 0)"
    " AND (?9 < 0 OR (txn_type IN ('PurchaseOrder', 'SalesOrder', 'Estimate')) = (?9 = 0))"
    " AND (?10 = '' OR instr(?10, char(31) || txn_id || char(31)) > 0)"
    " AND (?11 = '' OR instr(?11, char(31) || ref_number || char(31)) > 0)"
    " AND (?13 = '' OR ref_number >= ?13) AND (?14 = '' OR ref_number <= ?14) ";

std::string Joined(const std::vector<std::string>& values, char separator) {
    if (values.empty()) return {};
    std::string joined(1, separator);
    for (const std::string& value : values) joined += value + separator;
    return joined;
}

void Bind(SqliteStatement& s, const TransactionFilter& f, int64_t after) {
    s.Bind(1, after).Bind(2, f.FromModified).Bind(3, f.ToModified).Bind(4, f.FromDate).Bind(5, f.ToDate);
    s.Bind(6, f.EntityListID).Bind(7, f.AccountListID).Bind(8, f.Types).Bind(9, int64_t{f.Posting});
    s.Bind(10, Joined(f.TxnIDs, '\x1F')).Bind(11, Joined(f.RefNumbers, '\x1F'));
    s.Bind(13, f.FromRefNumber).Bind(14, f.ToRefNumber);
}

}  // namespace

TransactionQuery::TransactionQuery(CompanyFile& file, CompanyLists& lists)
    : file_(file),
      lists_(lists),
      pager_([this](const TransactionFilter& filter, int64_t& after, int64_t limit,
                    QbxmlWriter& body) { return Fetch(filter, after, limit, body); },
             [this](const TransactionFilter& filter) { return Count(filter); }) {}

TransactionFilter TransactionQuery::ParseFilter(const XmlElement& rq) {
    TransactionFilter filter;
    for (const XmlElement& id : rq.Children("TxnID")) filter.TxnIDs.push_back(id.Text());
    for (const XmlElement& number : rq.Children("RefNumber")) filter.RefNumbers.push_back(number.Text());
    filter.FromRefNumber = rq.TextAt("RefNumberRangeFilter/FromRefNumber").value_or("");
    filter.ToRefNumber = rq.TextAt("RefNumberRangeFilter/ToRefNumber").value_or("");
    if (auto from = rq.TextAt("TransactionModifiedDateRangeFilter/FromModifiedDate"))
        filter.FromModified = QbText::ParseDateTime(*from, false);
    if (auto to = rq.TextAt("TransactionModifiedDateRangeFilter/ToModifiedDate"))
        filter.ToModified = QbText::ParseDateTime(*to, true);
    filter.FromDate = rq.TextAt("TransactionDateRangeFilter/FromTxnDate").value_or("");
    filter.ToDate = rq.TextAt("TransactionDateRangeFilter/ToTxnDate").value_or("");
    // A name or account the company does not have matches nothing.
    auto listId = [](const XmlElement& named, const std::vector<ListStore*>& stores) {
        for (ListStore* store : stores) {
            std::optional<ListRecord> found;
            std::string text;
            if (auto id = named.TextAt("ListIDWithChildren")) found = store->FindByListId(*id);
            else if (auto name = named.TextAt("FullNameWithChildren")) found = store->FindByName(*name);
            else found = store->Resolve(named, text);
            if (found) return found->ListID;
        }
        return std::string("\x01");
    };
    if (auto entity = rq.Child("TransactionEntityFilter"))
        filter.EntityListID = listId(*entity, lists_.Entities());
    if (auto account = rq.Child("TransactionAccountFilter")) filter.AccountListID = listId(*account, {&lists_.Accounts()});
    std::vector<std::string> types;
    for (const XmlElement& type : rq.Children("TransactionTypeFilter")) {
        for (const XmlElement& one : type.Children("TxnTypeFilter")) types.push_back(one.Text());
    }
    if (std::find(types.begin(), types.end(), "All") == types.end()) filter.Types = Joined(types, ',');
    const std::string posting = rq.TextAt("TransactionPostingStatusFilter").value_or("Either");
    filter.Posting = posting == "PostingOnly" ? 1 : posting == "NonPostingOnly" ? 0 : -1;
    return filter;
}

int64_t TransactionQuery::Fetch(const TransactionFilter& filter, int64_t& after, int64_t limit, QbxmlWriter& body) {
    SqliteStatement& select = file_.Statement(
        std::string(kAll) +
        "SELECT txn_number, txn_type, txn_id, time_created, time_modified, entity, account, txn_date, ref_number,"
        " amount, memo FROM txns " + kWhere + "ORDER BY txn_number LIMIT ?12");
    Bind(select, filter, after);
    select.Bind(12, limit);
    struct Row {
        std::string type, txnId, entity, account, date, refNumber, memo;
        int64_t created, modified, amount;
    };
    std::vector<Row> rows;
    while (select.Step()) {
        after = select.Int(0);
        rows.push_back({select.Text(1), select.Text(2), select.Text(5), select.Text(6), select.Text(7), select.Text(8),
                        select.Text(10), select.Int(3), select.Int(4), select.Int(9)});
    }
    select.Reset();
    for (const Row& row : rows) {
        body.Open("TransactionRet");
        body.Element("TxnType", row.type);
        body.Element("TxnID", row.txnId);
        body.Element("TimeCreated", QbText::DateTime(row.created));
        body.Element("TimeModified", QbText::DateTime(row.modified));
        std::vector<std::pair<std::string, std::string>> refs;
        auto ref = [&refs](const char* name, const std::optional<ListRecord>& found) {
            if (!found) return;
            refs.emplace_back(std::string(name) + "/ListID", found->ListID);
            refs.emplace_back(std::string(name) + "/FullName", found->FullName);
        };
        for (ListStore* store : lists_.Entities()) {
            if (row.entity.empty() || !refs.empty()) break;
            ref("EntityRef", store->FindByListId(row.entity));
        }
        if (!row.account.empty()) ref("AccountRef", lists_.Accounts().FindByListId(row.account));
        body.Fields(refs);
        body.Element("TxnDate", row.date);
        body.Fields({{"RefNumber", row.refNumber}});
        body.Element("Amount", QbText::Amount(row.amount));
        body.Fields({{"Memo", row.memo}});
        body.Close("TransactionRet");
    }
    return static_cast<int64_t>(rows.size());
}

int64_t TransactionQuery::Count(const TransactionFilter& filter) {
    SqliteStatement& count = file_.Statement(std::string(kAll) + "SELECT count(*) FROM txns " + kWhere);
    Bind(count, filter, 0);
    return count.FirstInt();
}

QbxmlStatus TransactionQuery::Answer(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    if (rq.Child("TxnID")) {
        // Each TxnID must name a transaction (else 500, the others answered).
        const TransactionFilter filter = ParseFilter(rq);
        int64_t after = 0;
        const int64_t found = Fetch(filter, after, QueryPager<TransactionFilter, int64_t>::NoLimit, body);
        if (found < static_cast<int64_t>(filter.TxnIDs.size())) {
            for (const std::string& id : filter.TxnIDs) {
                TransactionFilter one;
                one.TxnIDs = {id};
                if (Count(one) == 0) return QbxmlStatus::NotAllFound(id);
            }
        }
        return QbxmlStatus::Ok();
    }
    return pager_.Answer(rq, [&] { return ParseFilter(rq); }, body, extra);
}

}  // namespace tarn
