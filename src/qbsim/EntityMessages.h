#pragma once
#include <string>
#include <vector>

#include "qbsim/ListStore.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// EntityQueryRq: the customers and jobs, vendors, employees and other names
// together, as QuickBooks' one list of names, each answered with its own Ret
// (CustomerRet, VendorRet, ...) in name order. Takes the filters and
// iterators of a list query.
class EntityMessages {
public:
    explicit EntityMessages(std::vector<ListStore*> stores);

    QbxmlStatus Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

private:
    // Where a page ended in each store: the name key of the last element
    // written of it ("" none yet), so that equal names in two lists are
    // neither lost nor written twice.
    using Cursor = std::vector<std::string>;

    int64_t Fetch(const ListFilter& filter, Cursor& cursor, int64_t limit, QbxmlWriter& body);
    QbxmlStatus QueryByIdentity(const ListFilter& filter, QbxmlWriter& body);

    std::vector<ListStore*> stores_;
    QueryPager<ListFilter, Cursor> pager_;
};

}  // namespace tarn
