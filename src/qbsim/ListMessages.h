#pragma once
#include <cstdint>
#include <string>

#include "qbsim/ListStore.h"
#include "qbsim/QbxmlStatus.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/QueryPager.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// The ...AddRq, ...ModRq and ...QueryRq messages of one list kind, or the
// query of every kind of a table (ItemQueryRq). Each writes its ...Ret
// elements into `body` and returns the message's status, or throws
// StatusError.
class ListMessages {
public:
    // `kind` null: the query answers every kind of the store.
    ListMessages(ListStore& store, const ListKind* kind);

    QbxmlStatus Add(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Mod(const XmlElement& rq, int64_t now, QbxmlWriter& body);
    QbxmlStatus Query(const XmlElement& rq, QbxmlWriter& body, QbxmlWriter::Attributes& extra);

    // The ListID / FullName look-ups or the filters of a list query, of
    // every kind of a table.
    static ListFilter ParseFilter(const XmlElement& rq);

private:
    // ListID or FullName look-ups, in request order; 500 if any is missing.
    QbxmlStatus QueryByIdentity(const ListFilter& filter, QbxmlWriter& body);
    bool Answers(const ListRecord& record) const;

    ListStore& store_;
    const ListKind* kind_;
    QueryPager<ListFilter, std::string> pager_;
};

}  // namespace tarn
