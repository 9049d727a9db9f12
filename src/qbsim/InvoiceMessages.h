#pragma once
#include <cstdint>

#include "qbsim/InvoiceStore.h"
#include "qbsim/ListStore.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// The ...AddRq, ...ModRq and ...QueryRq messages of one sales form
// (InvoiceAddRq, SalesReceiptQueryRq, ...).
class InvoiceMessages {
public:
    InvoiceMessages(const SalesForm& form, InvoiceStore& invoices, ListStore& customers);

    QbxmlStatus Add(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Mod(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

private:
    InvoiceFilter ParseFilter(const XmlElement& rq);
    // TxnID or RefNumber look-ups; 500 if a TxnID is missing, 1 if nothing matched.
    QbxmlStatus QueryByIdentity(const InvoiceFilter& filter, bool withLines, QbxmlWriter& body);

    const SalesForm& form_;
    InvoiceStore& invoices_;
    ListStore& customers_;
    // A Ret of the query being answered, with its linked transactions when asked.
    void Write(InvoiceRecord& invoice, QbxmlWriter& body);

    bool withLines_ = false;   // IncludeLineItems of the query being answered
    bool withLinked_ = false;  // IncludeLinkedTxns
    QueryPager<InvoiceFilter, int64_t> pager_;
};

}  // namespace tarn
