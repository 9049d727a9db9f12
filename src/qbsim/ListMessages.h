#pragma once
#include <cstdint>
#include <string>

#include "qbsim/ListStore.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// The ...AddRq, ...ModRq and ...QueryRq messages of one list. Each writes its
// ...Ret elements into `body` and returns the message's status, or throws
// StatusError.
class ListMessages {
public:
    explicit ListMessages(ListStore& store);

    QbxmlStatus Add(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Mod(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

private:
    static ListFilter ParseFilter(const XmlElement& rq);
    // ListID or FullName look-ups, in request order; 500 if any is missing.
    QbxmlStatus QueryByIdentity(const ListFilter& filter, QbxmlWriter& body);

    ListStore& store_;
    QueryPager<ListFilter, std::string> pager_;
};

}  // namespace tarn
