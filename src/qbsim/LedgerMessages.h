#pragma once
#include <cstdint>

#include "qbsim/LedgerStore.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// The ...AddRq, ...ModRq and ...QueryRq messages of one ledger form
// (PurchaseOrderAddRq, CheckQueryRq, ...).
class LedgerMessages {
public:
    LedgerMessages(const LedgerForm& form, LedgerStore& ledger, CompanyLists& lists);

    QbxmlStatus Add(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Mod(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

private:
    LedgerFilter ParseFilter(const XmlElement& rq);
    // A Ret of the query being answered, with its linked transactions when asked.
    void Write(LedgerRecord& record, QbxmlWriter& body);

    const LedgerForm& form_;
    LedgerStore& ledger_;
    CompanyLists& lists_;
    bool withLines_ = false;   // IncludeLineItems of the query being answered
    bool withLinked_ = false;  // IncludeLinkedTxns
    QueryPager<LedgerFilter, int64_t> pager_;
};

}  // namespace tarn
