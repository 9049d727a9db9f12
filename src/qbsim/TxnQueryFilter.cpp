#include "qbsim/TxnQueryFilter.h"

#include "qbsim/QbText.h"

namespace tarn {

InvoiceFilter TxnQueryFilter::Parse(const XmlElement& rq, ListStore& entities) {
    InvoiceFilter filter;
    if (auto from = rq.TextAt("ModifiedDateRangeFilter/FromModifiedDate"))
        filter.FromModified = QbText::ParseDateTime(*from, false);
    if (auto to = rq.TextAt("ModifiedDateRangeFilter/ToModifiedDate")) filter.ToModified = QbText::ParseDateTime(*to, true);
    filter.FromDate = rq.TextAt("TxnDateRangeFilter/FromTxnDate").value_or("");
    filter.ToDate = rq.TextAt("TxnDateRangeFilter/ToTxnDate").value_or("");
    filter.FromRefNumber = rq.TextAt("RefNumberRangeFilter/FromRefNumber").value_or("");
    filter.ToRefNumber = rq.TextAt("RefNumberRangeFilter/ToRefNumber").value_or("");
    if (auto match = rq.TextAt("RefNumberFilter/MatchCriterion")) {
        std::string pattern;
        for (char c : rq.TextAt("RefNumberFilter/RefNumber").value_or("")) {
            if (c == '%' || c == '_' || c == '!') pattern += '!';
            pattern += c;
        }
        filter.RefNumberLike = (*match == "StartsWith" ? "" : "%") + pattern + (*match == "EndsWith" ? "" : "%");
    }
    if (auto entity = rq.Child("EntityFilter")) {
        // The first ListID or FullName; the ...WithChildren forms take the
        // element's sub-elements (a customer's jobs) too.
        std::optional<ListRecord> found;
        if (auto id = entity->TextAt("ListIDWithChildren")) found = entities.FindByListId(*id);
        else if (auto name = entity->TextAt("FullNameWithChildren")) found = entities.FindByName(*name);
        else {
            std::string named;
            found = entities.Resolve(*entity, named);
        }
        filter.CustomerId = found ? found->Id : -1;
        if (found && (entity->Child("ListIDWithChildren") || entity->Child("FullNameWithChildren")))
            filter.EntityWithChildren = found->FullName;
    }
    const std::string paid = rq.TextAt("PaidStatus").value_or("All");
    filter.Paid = paid == "PaidOnly" ? 1 : paid == "NotPaidOnly" ? 0 : -1;
    return filter;
}

}  // namespace tarn
