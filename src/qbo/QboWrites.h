#pragma once
#include <functional>
#include <string>

#include "qbo/QboApi.h"
#include "qbo/QboEntity.h"
#include "qbo/QboReferences.h"
#include "qbo/QboStatus.h"
#include "qbo/QbxmlNode.h"
#include "qbo/QbxmlReply.h"

namespace tarn {

// qbXML Adds, Mods and deletes as QuickBooks Online creates, sparse
// updates and deletes. Every write carries a requestid of its own, made
// once for the request in hand: QuickBooks Online answers a repeat of it
// with the first result, so a retry never writes twice. ListDel makes the
// element inactive (QuickBooks Online keeps list elements) and says so.
class QboWrites {
public:
    using RequestIds = std::function<std::string()>;

    QboWrites(QboApi& api, QboReferences& refs, RequestIds requestIds)
        : api_(api), refs_(refs), requestIds_(std::move(requestIds)) {}

    QboStatus Add(const QbxmlNode& rq, const QboEntity& entity, QbxmlReply& out);
    // Adds of a continueOnError set in one call of the batch endpoint (at
    // most MostInBatch): each gets its own status and Ret in `outs`, as if
    // added one by one; the call carries one requestid of its own.
    using Adding = std::pair<const QbxmlNode*, const QboEntity*>;
    static constexpr size_t MostInBatch = 30;
    std::vector<QboStatus> AddAll(const std::vector<Adding>& adds, std::vector<QbxmlReply>& outs);
    QboStatus Mod(const QbxmlNode& rq, const QboEntity& entity, QbxmlReply& out);
    QboStatus ListDel(const QbxmlNode& rq, QbxmlReply& out);
    QboStatus TxnDel(const QbxmlNode& rq, QbxmlReply& out);

    // The JSON body of an Add or Mod element (the entity's fields, its
    // name, parent and lines); throws QboStatusError for what cannot go.
    nlohmann::json Body(const QbxmlNode& element, const QboEntity& entity, bool mod);

private:
    nlohmann::json Lines(const QbxmlNode& element, const QboEntity& entity, bool mod);
    // Reads the entity of `id`; nothing (and `status` 3120) when unknown.
    std::optional<nlohmann::json> Current(const QboEntity& entity, const std::string& id, QboStatus& status);

    QboApi& api_;
    QboReferences& refs_;
    RequestIds requestIds_;
};

}  // namespace tarn
