#include "qbsim/BillMessages.h"

#include "qbsim/QbText.h"
#include "qbsim/TxnQueryFilter.h"

namespace tarn {

BillMessages::BillMessages(BillStore& bills, BillPaymentStore& payments, ListStore& vendors)
    : bills_(bills),
      payments_(payments),
      vendors_(vendors),
      billPager_(
          [this](const InvoiceFilter& filter, int64_t& afterId, int64_t limit, QbxmlWriter& body) {
              const auto found = bills_.Page(filter, afterId, limit, withLines_);
              for (const BillRecord& bill : found) bills_.WriteRet(body, bill);
              if (!found.empty()) afterId = found.back().Id;
              return static_cast<int64_t>(found.size());
          },
          [this](const InvoiceFilter& filter) { return bills_.Count(filter); }),
      paymentPager_(
          [this](const InvoiceFilter& filter, int64_t& afterId, int64_t limit, QbxmlWriter& body) {
              const auto found = payments_.Page(filter, afterId, limit);
              for (const BillPaymentRecord& payment : found) payments_.WriteRet(body, payment);
              if (!found.empty()) afterId = found.back().Id;
              return static_cast<int64_t>(found.size());
          },
          [this](const InvoiceFilter& filter) { return payments_.Count(filter); }) {}

QbxmlStatus BillMessages::AddBill(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    bills_.WriteRet(body, bills_.Add(rq.Children().front(), now));
    return QbxmlStatus::Ok();
}

QbxmlStatus BillMessages::QueryBills(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    withLines_ = QbText::IsTrue(rq.TextAt("IncludeLineItems").value_or("false"));
    const auto ids = rq.Children("TxnID");
    const auto numbers = rq.Children("RefNumber");
    if (ids.empty() && numbers.empty()) return billPager_.Answer(rq, [&] { return TxnQueryFilter::Parse(rq, vendors_); }, body, extra);
    for (const XmlElement& id : ids) {
        auto bill = bills_.FindByTxnId(id.Text(), withLines_);
        if (!bill) return QbxmlStatus::NotAllFound(id.Text());
        bills_.WriteRet(body, *bill);
    }
    bool any = !ids.empty();
    for (const XmlElement& number : numbers)
        for (const BillRecord& bill : bills_.FindByRefNumber(number.Text(), withLines_)) {
            bills_.WriteRet(body, bill);
            any = true;
        }
    return any ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
}

QbxmlStatus BillMessages::AddPayment(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    payments_.WriteRet(body, payments_.Add(rq.Children().front(), now));
    return QbxmlStatus::Ok();
}

QbxmlStatus BillMessages::QueryPayments(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    const auto ids = rq.Children("TxnID");
    if (ids.empty()) return paymentPager_.Answer(rq, [&] { return TxnQueryFilter::Parse(rq, vendors_); }, body, extra);
    for (const XmlElement& id : ids) {
        auto payment = payments_.FindByTxnId(id.Text());
        if (!payment) return QbxmlStatus::NotAllFound(id.Text());
        payments_.WriteRet(body, *payment);
    }
    return QbxmlStatus::Ok();
}

}  // namespace tarn
