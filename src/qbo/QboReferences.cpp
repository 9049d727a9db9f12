#include "qbo/QboReferences.h"

#include "qbo/QboLink.h"
#include "qbo/QboStatement.h"
#include "qbo/QboStatus.h"
#include "qbo/QboStatusError.h"

namespace tarn {

namespace {

// The qbXML list a QuickBooks Online entity is known by in messages.
std::string DesktopKind(const std::string& entity) {
    if (entity == "Term") return "StandardTerms";
    if (entity == "TaxCode") return "SalesTaxCode";
    return entity;
}

}  // namespace

std::string QboReferences::NameField(const std::string& entity) {
    if (entity == "Customer" || entity == "Vendor" || entity == "Employee") return "DisplayName";
    return "Name";
}

std::string QboReferences::Lookup(const std::string& entity, const std::string& fullName) {
    const std::string key = entity + "\n" + fullName;
    if (auto found = cache_.find(key); found != cache_.end()) return found->second;
    const size_t colon = fullName.rfind(':');
    const std::string name = colon == std::string::npos ? fullName : fullName.substr(colon + 1);
    QboStatement query(entity);
    query.Where(NameField(entity), "=", name).WhereActive(true, true);
    const QboAnswer answer = api_.Query(query.Text());
    if (answer.IsFault)
        throw ProcessorError(QboLink::NotReachable, QboLink::ErrorSource,
                             "QuickBooks Online refused a look-up of " + entity + ": " + answer.FaultMessage);
    std::string id;
    for (const nlohmann::json& row : QboApi::Rows(answer.Body, entity)) {
        const std::string qualified = row.value("FullyQualifiedName", row.value(NameField(entity), ""));
        if (qualified == fullName) id = row.value("Id", "");
    }
    if (!id.empty()) cache_[key] = id;
    return id;
}

std::string QboReferences::IdOf(const std::string& entity, const QbxmlNode& ref, const std::string& object) {
    const std::string listId = ref.Value("ListID");
    if (!listId.empty()) return listId;
    const std::string fullName = ref.Value("FullName");
    const std::string id = fullName.empty() ? std::string() : Lookup(entity, fullName);
    if (id.empty()) throw QboStatusError(QboStatus::InvalidReference(DesktopKind(entity), fullName, object));
    return id;
}

}  // namespace tarn
