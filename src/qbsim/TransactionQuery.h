#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/CompanyLists.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// What a TransactionQuery asks for; "" and -1 are open.
struct TransactionFilter {
    std::vector<std::string> TxnIDs;
    std::vector<std::string> RefNumbers;
    std::string FromRefNumber;  // RefNumberRangeFilter; "" open
    std::string ToRefNumber;
    int64_t FromModified = -1;
    int64_t ToModified = -1;
    std::string FromDate;
    std::string ToDate;
    std::string EntityListID;
    std::string AccountListID;
    std::string Types;  // ",Invoice,Bill," the types asked for; "" every type
    int Posting = -1;   // 1 posting only, 0 non-posting only
};

// TransactionQueryRq: the transactions of every type the stand-in keeps
// (sales forms, payments, bills and their payments, the ledger forms) in
// the order they were entered, one TransactionRet each with what all
// transactions have (Intuit's On-Screen Reference: "only returns data
// common to all transactions"), through the filters and iterators.
class TransactionQuery {
public:
    TransactionQuery(CompanyFile& file, CompanyLists& lists);

    QbxmlStatus Answer(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

private:
    TransactionFilter ParseFilter(const XmlElement& rq);
    // Writes up to `limit` transactions after the TxnNumber `after`; the last one's number into `after`.
    int64_t Fetch(const TransactionFilter& filter, int64_t& after, int64_t limit, QbxmlWriter& body);
    int64_t Count(const TransactionFilter& filter);

    CompanyFile& file_;
    CompanyLists& lists_;
    QueryPager<TransactionFilter, int64_t> pager_;
};

}  // namespace tarn
