#pragma once
#include <cstdint>

#include "qbsim/ListStore.h"
#include "qbsim/PaymentStore.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// ReceivePaymentAddRq and ReceivePaymentQueryRq.
class PaymentMessages {
public:
    PaymentMessages(PaymentStore& payments, ListStore& customers);

    QbxmlStatus Add(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

private:
    PaymentStore& payments_;
    ListStore& customers_;
    QueryPager<PaymentFilter, int64_t> pager_;
};

}  // namespace tarn
