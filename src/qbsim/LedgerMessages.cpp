#include "qbsim/LedgerMessages.h"

#include "qbsim/QbText.h"
#include "qbsim/TxnQueryFilter.h"

namespace tarn {

namespace {

// The element an EntityFilter or AccountFilter names in one of `stores`:
// its first ListID or FullName, or the element of a ...WithChildren form
// (the stand-in's vendors, accounts and these names have no children
// that transactions name apart). "\x01" (nothing matches) when it names none.
std::string FilterListId(const XmlElement& filter, const std::vector<ListStore*>& stores) {
    for (ListStore* store : stores) {
        std::optional<ListRecord> found;
        std::string named;
        if (auto id = filter.TextAt("ListIDWithChildren")) found = store->FindByListId(*id);
        else if (auto name = filter.TextAt("FullNameWithChildren")) found = store->FindByName(*name);
        else found = store->Resolve(filter, named);
        if (found) return found->ListID;
    }
    return "\x01";
}

}  // namespace

LedgerMessages::LedgerMessages(const LedgerForm& form, LedgerStore& ledger, CompanyLists& lists)
    : form_(form),
      ledger_(ledger),
      lists_(lists),
      pager_(
          [this](const LedgerFilter& filter, int64_t& afterId, int64_t limit, QbxmlWriter& body) {
              auto found = ledger_.Page(filter, afterId, limit, withLines_);
              for (LedgerRecord& record : found) Write(record, body);
              if (!found.empty()) afterId = found.back().Id;
              return static_cast<int64_t>(found.size());
          },
          [this](const LedgerFilter& filter) { return ledger_.Count(filter); }) {}

QbxmlStatus LedgerMessages::Add(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    LedgerRecord record = ledger_.Add(form_, rq.Children().front(), now);
    ledger_.ReadLinked(record);
    ledger_.WriteRet(body, record);
    return QbxmlStatus::Ok();
}

QbxmlStatus LedgerMessages::Mod(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    LedgerRecord record = ledger_.Mod(form_, rq.Children().front(), now);
    ledger_.WriteRet(body, record);
    return QbxmlStatus::Ok();
}

LedgerFilter LedgerMessages::ParseFilter(const XmlElement& rq) {
    LedgerFilter filter;
    filter.Txn = TxnQueryFilter::Parse(rq, lists_.Vendors());
    filter.Txn.TxnType = form_.Type;
    if (auto entity = rq.Child("EntityFilter"))
        filter.EntityListID = FilterListId(*entity, lists_.Entities());
    if (auto account = rq.Child("AccountFilter")) filter.AccountListID = FilterListId(*account, {&lists_.Accounts()});
    return filter;
}

void LedgerMessages::Write(LedgerRecord& record, QbxmlWriter& body) {
    if (withLinked_) ledger_.ReadLinked(record);
    ledger_.WriteRet(body, record);
}

QbxmlStatus LedgerMessages::Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    withLines_ = QbText::IsTrue(rq.TextAt("IncludeLineItems").value_or("false"));
    withLinked_ = QbText::IsTrue(rq.TextAt("IncludeLinkedTxns").value_or("false"));
    const auto ids = rq.Children("TxnID");
    const auto numbers = rq.Children("RefNumber");
    if (ids.empty() && numbers.empty()) return pager_.Answer(rq, [&] { return ParseFilter(rq); }, body, extra);
    for (const XmlElement& id : ids) {
        auto record = ledger_.FindByTxnId(id.Text(), withLines_);
        if (!record || record->TxnType != form_.Type) return QbxmlStatus::NotAllFound(id.Text());
        Write(*record, body);
    }
    bool any = !ids.empty();
    for (const XmlElement& number : numbers)
        for (LedgerRecord& record : ledger_.FindByRefNumber(form_.Type, number.Text(), withLines_)) {
            Write(record, body);
            any = true;
        }
    return any ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
}

}  // namespace tarn
