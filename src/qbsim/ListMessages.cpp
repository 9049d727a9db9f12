#include "qbsim/ListMessages.h"

#include "qbsim/QbText.h"

namespace tarn {

namespace {

// The one aggregate inside an ...AddRq or ...ModRq.
XmlElement Payload(const XmlElement& rq) { return rq.Children().front(); }

}  // namespace

ListMessages::ListMessages(ListStore& store, const ListKind* kind)
    : store_(store),
      kind_(kind),
      pager_(
          [this](const ListFilter& filter, std::string& afterKey, int64_t limit, QbxmlWriter& body) {
              std::string lastName;
              const int64_t written = store_.VisitPage(filter, afterKey, limit, [&](const ListRecord& record) {
                  store_.WriteRet(body, record);
                  lastName = record.FullName;
              });
              if (written > 0) afterKey = QbText::NameKey(lastName);
              return written;
          },
          [this](const ListFilter& filter) { return store_.Count(filter); }) {}

QbxmlStatus ListMessages::Add(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    store_.WriteRet(body, store_.Add(*kind_, Payload(rq), now));
    return QbxmlStatus::Ok();
}

QbxmlStatus ListMessages::Mod(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    store_.WriteRet(body, store_.Mod(*kind_, Payload(rq), now));
    return QbxmlStatus::Ok();
}

ListFilter ListMessages::ParseFilter(const XmlElement& rq) {
    ListFilter filter;
    for (const XmlElement& id : rq.Children("ListID")) filter.ListIDs.push_back(id.Text());
    for (const XmlElement& name : rq.Children("FullName")) filter.FullNames.push_back(name.Text());
    const std::string active = rq.TextAt("ActiveStatus").value_or("ActiveOnly");
    filter.Active = active == "All" ? -1 : active == "InactiveOnly" ? 0 : 1;
    if (auto from = rq.TextAt("FromModifiedDate")) filter.FromModified = QbText::ParseDateTime(*from, false);
    if (auto to = rq.TextAt("ToModifiedDate")) filter.ToModified = QbText::ParseDateTime(*to, true);
    if (auto nameFilter = rq.Child("NameFilter")) {
        const std::string match = nameFilter->TextAt("MatchCriterion").value_or("");
        filter.NameMatch = match == "StartsWith" ? ListFilter::Match::StartsWith
                           : match == "Contains" ? ListFilter::Match::Contains
                                                 : ListFilter::Match::EndsWith;
        filter.NamePattern = nameFilter->TextAt("Name").value_or("");
    }
    if (auto range = rq.Child("NameRangeFilter")) {
        filter.FromNameKey = QbText::NameKey(range->TextAt("FromName").value_or(""));
        filter.ToNameKey = QbText::NameKey(range->TextAt("ToName").value_or(""));
    }
    if (auto balance = rq.Child("TotalBalanceFilter")) {
        // The schema allows only these five operators.
        static const std::pair<const char*, const char*> operators[] = {
            {"LessThan", "<"}, {"LessThanEqual", "<="}, {"Equal", "="}, {"GreaterThan", ">"}, {"GreaterThanEqual", ">="}};
        const std::string op = balance->TextAt("Operator").value_or("");
        for (const auto& [name, sql] : operators)
            if (op == name) filter.TotalBalanceOperator = sql;
        filter.TotalBalanceCents = QbText::ParseAmount(balance->TextAt("Amount").value_or("0"));
    }
    return filter;
}

bool ListMessages::Answers(const ListRecord& record) const {
    return !kind_ || store_.Kinds().size() == 1 || record.Type == kind_->Type;
}

QbxmlStatus ListMessages::QueryByIdentity(const ListFilter& filter, QbxmlWriter& body) {
    std::string firstMissing;
    bool missing = false;
    auto take = [&](const std::optional<ListRecord>& record, const std::string& asked) {
        if (record && Answers(*record)) {
            store_.WriteRet(body, *record);
        } else if (!missing) {
            missing = true;
            firstMissing = asked;
        }
    };
    for (const std::string& id : filter.ListIDs) take(store_.FindByListId(id), id);
    for (const std::string& name : filter.FullNames) take(store_.FindByName(name), name);
    return missing ? QbxmlStatus::NotAllFound(firstMissing) : QbxmlStatus::Ok();
}

QbxmlStatus ListMessages::Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    ListFilter filter = ParseFilter(rq);
    if (kind_ && store_.Kinds().size() > 1) filter.Type = kind_->Type;
    if (filter.ByIdentity()) return QueryByIdentity(filter, body);
    return pager_.Answer(rq, [&] { return filter; }, body, extra);
}

}  // namespace tarn
