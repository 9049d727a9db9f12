#pragma once
#include <cstdint>

#include "qbsim/BillPaymentStore.h"
#include "qbsim/BillStore.h"
#include "qbsim/ListStore.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// BillAddRq, BillQueryRq, BillPaymentCheckAddRq and BillPaymentCheckQueryRq.
class BillMessages {
public:
    BillMessages(BillStore& bills, BillPaymentStore& payments, ListStore& vendors);

    QbxmlStatus AddBill(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus QueryBills(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);
    QbxmlStatus AddPayment(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus QueryPayments(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

private:
    BillStore& bills_;
    BillPaymentStore& payments_;
    ListStore& vendors_;
    bool withLines_ = false;
    QueryPager<InvoiceFilter, int64_t> billPager_;
    QueryPager<InvoiceFilter, int64_t> paymentPager_;
};

}  // namespace tarn
