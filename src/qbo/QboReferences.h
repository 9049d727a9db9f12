#pragma once
#include <map>
#include <string>

#include "qbo/QboApi.h"
#include "qbo/QbxmlNode.h"

namespace tarn {

// The QuickBooks Online Id a qbXML reference names: its ListID as it stands,
// or its FullName looked up once per session (an element's FullName is its
// names from the top joined by ":"). An unknown name throws QboStatusError
// 3140.
class QboReferences {
public:
    explicit QboReferences(QboApi& api) : api_(api) {}

    // `entity`: Customer, Vendor, Item, Account, Term, Class, TaxCode,
    // PaymentMethod, Employee. `object` names the request's object ("Invoice").
    std::string IdOf(const std::string& entity, const QbxmlNode& ref, const std::string& object);
    // The Id of the element of that full name; empty when there is none.
    std::string Lookup(const std::string& entity, const std::string& fullName);
    // Forgets every name (the session ended, or a list changed).
    void Clear() { cache_.clear(); }
    void Remember(const std::string& entity, const std::string& fullName, const std::string& id) {
        cache_[entity + "\n" + fullName] = id;
    }

    // The field that holds an element's own name in that entity.
    static std::string NameField(const std::string& entity);

private:
    QboApi& api_;
    std::map<std::string, std::string> cache_;
};

}  // namespace tarn
