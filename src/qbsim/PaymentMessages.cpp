#include "qbsim/PaymentMessages.h"

#include "qbsim/TxnQueryFilter.h"

namespace tarn {

PaymentMessages::PaymentMessages(PaymentStore& payments, ListStore& customers)
    : payments_(payments),
      customers_(customers),
      pager_(
          [this](const PaymentFilter& filter, int64_t& afterId, int64_t limit, QbxmlWriter& body) {
              const auto found = payments_.Page(filter, afterId, limit);
              for (const PaymentRecord& payment : found) payments_.WriteRet(body, payment);
              if (!found.empty()) afterId = found.back().Id;
              return static_cast<int64_t>(found.size());
          },
          [this](const PaymentFilter& filter) { return payments_.Count(filter); }) {}

QbxmlStatus PaymentMessages::Add(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    payments_.WriteRet(body, payments_.Add(rq.Children().front(), now));
    return QbxmlStatus::Ok();
}

QbxmlStatus PaymentMessages::Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    const auto ids = rq.Children("TxnID");
    const auto numbers = rq.Children("RefNumber");
    if (ids.empty() && numbers.empty()) return pager_.Answer(rq, [&] { return TxnQueryFilter::Parse(rq, customers_); }, body, extra);
    for (const XmlElement& id : ids) {
        auto payment = payments_.FindByTxnId(id.Text());
        if (!payment) return QbxmlStatus::NotAllFound(id.Text());
        payments_.WriteRet(body, *payment);
    }
    bool any = !ids.empty();
    for (const XmlElement& number : numbers)
        for (const PaymentRecord& payment : payments_.FindByRefNumber(number.Text())) {
            payments_.WriteRet(body, payment);
            any = true;
        }
    return any ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
}

}  // namespace tarn
