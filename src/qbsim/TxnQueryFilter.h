#pragma once
#include "qbsim/InvoiceStore.h"
#include "qbsim/ListStore.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// The filters of a transaction query (InvoiceQueryRq, BillQueryRq, ...):
// ModifiedDateRangeFilter, TxnDateRangeFilter, RefNumberFilter (matched
// without regard to case, as QuickBooks matches names), RefNumberRangeFilter,
// EntityFilter (an element of `entities`) and PaidStatus.
class TxnQueryFilter {
public:
    static InvoiceFilter Parse(const XmlElement& rq, ListStore& entities);
};

}  // namespace tarn
