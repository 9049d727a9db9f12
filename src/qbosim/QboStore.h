#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbosim/QboJson.h"

namespace tarn {

// The QuickBooks Online objects of a company file, in tables of their own
// beside the qbXML stand-in's (which keep qbXML's ListIDs and TxnIDs): one
// JSON document per object, keyed by entity and QuickBooks Online Id, with
// the name that must be unique within its scope; and the kept answers of
// requests that named a requestid.
class QboStore {
public:
    // Makes the tables when the file has none yet.
    explicit QboStore(CompanyFile& file);

    CompanyFile& File() { return file_; }

    std::optional<Json> Find(const std::string& entity, const std::string& id);
    // Every object of the entity, in the order they were made.
    std::vector<Json> All(const std::string& entity);
    bool HasAny(const std::string& entity);
    // The next Id of the entity: 1, 2, 3, ...
    std::string NextId(const std::string& entity);
    // The Id of the object of `scope` named `name` (without regard to case), if any.
    std::optional<std::pair<std::string, std::string>> FindName(const std::string& scope, const std::string& name);
    // The objects of `entity` among `ids`, or whose unique name in `scope`
    // starts with `prefix` (without regard to case), in the order they were made.
    std::vector<Json> FindIds(const std::string& entity, const std::vector<std::string>& ids);
    std::vector<Json> FindNamePrefix(const std::string& entity, const std::string& scope, const std::string& prefix);
    // Inserts or replaces the object `doc["Id"]`; `name` "" when it has none to keep unique.
    void Put(const std::string& entity, const std::string& scope, const std::string& name, const Json& doc);
    // Replaces the stored document of `doc["Id"]`, keeping its name.
    void Replace(const std::string& entity, const Json& doc);
    void Remove(const std::string& entity, const std::string& id);

    struct Reply {
        int Status = 0;
        std::string Body;
    };
    std::optional<Reply> KeptReply(const std::string& requestId);
    // Keeps the answer; the oldest beyond KeptReplies are dropped.
    void KeepReply(const std::string& requestId, const Reply& reply, int64_t now);
    static constexpr int64_t KeptReplies = 10000;

private:
    CompanyFile& file_;
};

}  // namespace tarn
