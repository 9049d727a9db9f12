#include "qbsim/InvoiceMessages.h"

#include "qbsim/QbText.h"
#include "qbsim/TxnQueryFilter.h"

namespace tarn {

InvoiceMessages::InvoiceMessages(const SalesForm& form, InvoiceStore& invoices, ListStore& customers)
    : form_(form),
      invoices_(invoices),
      customers_(customers),
      pager_(
          [this](const InvoiceFilter& filter, int64_t& afterId, int64_t limit, QbxmlWriter& body) {
              auto found = invoices_.Page(filter, afterId, limit, withLines_);
              for (InvoiceRecord& invoice : found) Write(invoice, body);
              if (!found.empty()) afterId = found.back().Id;
              return static_cast<int64_t>(found.size());
          },
          [this](const InvoiceFilter& filter) { return invoices_.Count(filter); }) {}

QbxmlStatus InvoiceMessages::Add(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    invoices_.WriteRet(body, invoices_.Add(form_, rq.Children().front(), now));
    return QbxmlStatus::Ok();
}

QbxmlStatus InvoiceMessages::Mod(const XmlElement& rq, int64_t now, QbxmlWriter& body) {
    invoices_.WriteRet(body, invoices_.Mod(form_, rq.Children().front(), now));
    return QbxmlStatus::Ok();
}

InvoiceFilter InvoiceMessages::ParseFilter(const XmlElement& rq) {
    InvoiceFilter filter = TxnQueryFilter::Parse(rq, customers_);
    filter.TxnType = form_.Type;
    for (const XmlElement& id : rq.Children("TxnID")) filter.TxnIDs.push_back(id.Text());
    for (const XmlElement& number : rq.Children("RefNumber")) filter.RefNumbers.push_back(number.Text());
    return filter;
}

void InvoiceMessages::Write(InvoiceRecord& invoice, QbxmlWriter& body) {
    if (withLinked_) invoices_.ReadLinked(invoice);
    invoices_.WriteRet(body, invoice);
}

QbxmlStatus InvoiceMessages::QueryByIdentity(const InvoiceFilter& filter, bool withLines, QbxmlWriter& body) {
    std::optional<std::string> missing;
    for (const std::string& id : filter.TxnIDs) {
        auto invoice = invoices_.FindByTxnId(id, withLines);
        if (invoice && invoice->TxnType == form_.Type) {
            Write(*invoice, body);
        } else if (!missing) {
            missing = id;
        }
    }
    if (missing) return QbxmlStatus::NotAllFound(*missing);
    bool any = !filter.TxnIDs.empty();
    for (const std::string& number : filter.RefNumbers)
        for (InvoiceRecord& invoice : invoices_.FindByRefNumber(form_.Type, number, withLines)) {
            Write(invoice, body);
            any = true;
        }
    return any ? QbxmlStatus::Ok() : QbxmlStatus::NoMatch();
}

QbxmlStatus InvoiceMessages::Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra) {
    const InvoiceFilter filter = ParseFilter(rq);
    withLines_ = QbText::IsTrue(rq.TextAt("IncludeLineItems").value_or("false"));
    withLinked_ = QbText::IsTrue(rq.TextAt("IncludeLinkedTxns").value_or("false"));
    if (!filter.TxnIDs.empty() || !filter.RefNumbers.empty()) return QueryByIdentity(filter, withLines_, body);
    return pager_.Answer(rq, [&] { return filter; }, body, extra);
}

}  // namespace tarn
