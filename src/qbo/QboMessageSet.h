#pragma once
#include <functional>
#include <string>

#include "qbo/QboApi.h"
#include "qbo/QboQueries.h"
#include "qbo/QboReferences.h"
#include "qbo/QboSettings.h"
#include "qbo/QboWrites.h"
#include "qbo/QbxmlNode.h"
#include "qbo/QbxmlReply.h"

namespace tarn {

// Answers a qbXML message set from QuickBooks Online, one request after
// another in the order given, as QuickBooks Desktop answers it: one ...Rs
// per ...Rq with its requestID and status; with onError="stopOnError" the
// requests after the first that fails are not run. A request QuickBooks
// Online cannot represent (a sales order) is answered with a status that
// says so, and the others run. The session's name look-ups and iterators
// live here.
//
// A message set the client marks with newMessageSetID (or asks about again
// with oldMessageSetID) has requestids made from that ID and the place of
// each write in the set: sent again, its writes get QuickBooks Online's
// answers of the first time and change nothing.
class QboMessageSet {
public:
    QboMessageSet(QboApi& api, const QboSettings& settings, QboWrites::RequestIds requestIds);

    // The response text: Windows-1252 bytes unless the request declared its
    // own encoding, lines ended by CR LF. A text that does not parse is
    // thrown as ProcessorError 0x80040400, a link failure as the back end's
    // ProcessorError.
    std::string Answer(const std::string& request);
    // Forgets the session's names and iterators.
    void Reset();

private:
    QboStatus AnswerOne(const QbxmlNode& rq, const std::string& type, QbxmlReply& out, QbxmlReply::Attributes& extra);
    // The object an ...AddRq adds, when QuickBooks Online keeps it; else nullptr.
    static const QboEntity* Adds(const QbxmlNode& rq);
    QboStatus Host(QbxmlReply& out);
    // The requestid of the next write: from the set's ID when it has one.
    std::string NextRequestId();
    QboStatus Company(QbxmlReply& out);

    QboApi& api_;
    QboSettings settings_;
    QboReferences refs_;
    QboQueries queries_;
    QboWrites writes_;
    QboWrites::RequestIds fresh_;
    std::string setId_;     // the message set's ID while it is answered
    unsigned long writesInSet_ = 0;
};

}  // namespace tarn
