#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "qbsim/CompanyFile.h"
#include "qbsim/QbxmlWriter.h"
#include "qbsim/TableSchema.h"
#include "qbsim/XmlElement.h"

namespace tarn {

// Custom fields (data extensions): definitions per owner (OwnerID "0" for
// the fields a user sees, an application's GUID for its private ones) and
// the values set on list elements and transactions, which queries naming
// the OwnerID return with each element.
class DataExtStore {
public:
    // The ListID or TxnID of the object of the type ("Customer", "Invoice")
    // that a DataExtAdd / DataExtMod names (ListObjRef or TxnID), "" when
    // there is none.
    using ObjectResolver = std::function<std::string(const std::string& type, const XmlElement& element)>;

    DataExtStore(CompanyFile& file, ObjectResolver resolve);
    static std::vector<TableSchema> Schemas();

    // DataExtDefAdd: writes the DataExtDefRet.
    void AddDefinition(const XmlElement& add, QbxmlWriter& body);
    // DataExtAdd (`adding`) or DataExtMod: writes the DataExtRet.
    void SetValue(const XmlElement& element, bool adding, QbxmlWriter& body);
    // Removes the values set on the object `id` (deleted).
    void Forget(const std::string& id);
    // DataExtDel: clears one value (3120 when it has none); `now` for TimeDeleted.
    void DeleteValue(const XmlElement& element, int64_t now, QbxmlWriter& body);
    // The DataExtRet of every value of `owners` set on the object `id`.
    std::string RetsFor(const std::vector<std::string>& owners, const std::string& id);

private:
    // The definition and the object a DataExtAdd / Mod / Del names; 3140
    // when either is unknown or the definition is not assigned to its kind.
    struct Target {
        std::string Owner;
        int64_t DefId = 0;
        std::string Name;
        std::string Type;
        std::string ObjectId;
    };
    Target FindTarget(const XmlElement& element);

    CompanyFile& file_;
    ObjectResolver resolve_;
};

}  // namespace tarn
