#pragma once
#include <nlohmann/json.hpp>

#include "qbo/QboEntity.h"
#include "qbo/QbxmlReply.h"

namespace tarn {

// Writes one QuickBooks Online entity as the qbXML ...Ret QuickBooks
// Desktop answers with: ListID/TxnID = Id, EditSequence = SyncToken,
// TimeCreated/TimeModified = MetaData, FullName = FullyQualifiedName,
// Sublevel from its depth, then the entity's fields and, when asked,
// its lines.
class QboRet {
public:
    static void Write(const QboEntity& entity, const nlohmann::json& row, bool withLines, QbxmlReply& out);
};

}  // namespace tarn
