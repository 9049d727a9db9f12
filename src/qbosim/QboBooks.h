#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "qbosim/QboEntityKind.h"
#include "qbosim/QboJson.h"
#include "qbosim/QboLedger.h"
#include "qbosim/QboQuery.h"
#include "qbosim/QboStore.h"

namespace tarn {

// The company's books as QuickBooks Online's API keeps them: create, read,
// sparse or full update, delete and query of the entities of
// QboEntityKind, with the API's rules. Every object carries Id, SyncToken
// (a number in text, one more at each change), MetaData, domain and sparse;
// references are checked (2500 for an unknown Id, 610 for an inactive
// element) and given the element's name; names are unique within their
// scope without regard to case (6240); an update names the current
// SyncToken (else 5010). A name-list element made inactive gets
// " (deleted)" after its name and gives the name back. Failures are QboFault.
class QboBooks {
public:
    QboBooks(QboStore& store, std::function<int64_t()> now);

    Json Create(const QboEntityKind& kind, const Json& body);
    Json Read(const QboEntityKind& kind, const std::string& id);
    // sparse: true changes the fields given; else the object becomes the
    // body (with what the API keeps itself).
    Json Update(const QboEntityKind& kind, const Json& body);
    // {"status":"Deleted","domain":"QBO","Id":...}; transactions only.
    Json Delete(const QboEntityKind& kind, const Json& body);
    // The QueryResponse object of a statement.
    Json Query(std::string_view statement);

private:
    // Checks the body and makes the stored object of it.
    Json Shape(const QboEntityKind& kind, Json doc, const Json* existing);
    void ShapeList(const QboEntityKind& kind, Json& doc, const Json* existing);
    void CheckRefs(const QboEntityKind& kind, Json& doc);
    void CheckRef(const QboEntityKind::Ref& ref, Json& holder, const std::string& key, const std::string& element);
    // Stores a name-list element and renames the elements below it.
    void Save(const QboEntityKind& kind, const Json& doc);
    void RenameChildren(const QboEntityKind& kind, const Json& parent);
    Json Current(const QboEntityKind& kind, const Json& body);
    // What a query needs to look at: the elements an Id or unique-name condition
    // (=, IN, or LIKE 'text%') names, found by index, else every element of
    // the entity; in the order they were made either way.
    std::vector<Json> Candidates(const QboEntityKind& kind, const QboQuery& query);

    QboStore& store_;
    std::function<int64_t()> now_;
    QboLedger ledger_;
};

}  // namespace tarn
