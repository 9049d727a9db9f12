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
    if (auto entity = rq.Child("EntityFilter")) {
        std::string named;
        auto found = entities.Resolve(*entity, named);
        filter.CustomerId = found ? found->Id : -1;
    }
    const std::string paid = rq.TextAt("PaidStatus").value_or("All");
    filter.Paid = paid == "PaidOnly" ? 1 : paid == "NotPaidOnly" ? 0 : -1;
    return filter;
}

}  // namespace tarn
