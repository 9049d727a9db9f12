#pragma once
#include <map>
#include <string>

#include "qbo/QboApi.h"
#include "qbo/QboEntity.h"
#include "qbo/QboStatement.h"
#include "qbo/QboReferences.h"
#include "qbo/QboStatus.h"
#include "qbo/QbxmlNode.h"
#include "qbo/QbxmlReply.h"

namespace tarn {

// qbXML queries answered from QuickBooks Online's query language: the
// ListID/FullName (TxnID/RefNumber) lists, the filters, MaxReturned and
// IncludeLineItems, and qbXML iterators over STARTPOSITION and MAXRESULTS
// with iteratorRemainingCount (at most 100 open; the oldest goes first).
class QboQueries {
public:
    using Attributes = QbxmlReply::Attributes;

    QboQueries(QboApi& api, QboReferences& refs) : api_(api), refs_(refs) {}

    // Answers `rq` (a ...QueryRq) for `entities` (several for ItemQuery),
    // writing the Rets into `out` and the iterator's attributes into `extra`.
    QboStatus Answer(const QbxmlNode& rq, const std::vector<const QboEntity*>& entities, QbxmlReply& out,
                     Attributes& extra);
    // Drops every iterator (the session ended).
    void Clear() { iterators_.clear(); }

private:
    struct Iterator {
        const QboEntity* Entity = nullptr;
        QboStatement Query{""};
        long Next = 1;  // STARTPOSITION of the next page
        long Max = 0;
        long Remaining = 0;
        bool Lines = false;
        unsigned long Used = 0;
    };

    // The statement of the request's filters; false (and `status`) when a
    // filter names what does not exist.
    bool Build(const QbxmlNode& rq, const QboEntity& entity, QboStatement& query, QboStatus& status);
    // Runs `query` for up to `max` rows (0: all, page by page), writing them.
    long Fetch(const QboEntity& entity, QboStatement query, long start, long max, bool lines, QbxmlReply& out,
               std::vector<nlohmann::json>* rows = nullptr);
    QboStatus Continue(const QbxmlNode& rq, QbxmlReply& out, Attributes& extra);

    QboApi& api_;
    QboReferences& refs_;
    std::map<std::string, Iterator> iterators_;
    unsigned long uses_ = 0;
};

}  // namespace tarn
