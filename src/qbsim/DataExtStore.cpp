#include "qbsim/DataExtStore.h"

#include "qbsim/QbText.h"
#include "qbsim/StatusError.h"

namespace tarn {

namespace {

// The longest text a value of the type takes; 0 for a number.
size_t MaxLength(const std::string& type) {
    if (type == "STR255TYPE") return 255;
    if (type == "STR1024TYPE") return 1024;
    return 0;
}

// The value as QuickBooks keeps it for the type, or refused (3020).
std::string Normalized(const std::string& type, const std::string& name, const std::string& value) {
    if (MaxLength(type) > 0) {
        if (QbText::Characters(value) > MaxLength(type)) throw StatusError(QbxmlStatus::TooLong(value, name));
        return value;
    }
    const bool numeric = value.find_first_not_of("-0123456789.") == std::string::npos && !value.empty();
    if (type == "DATETIMETYPE") {
        if (QbText::ParseDateTime(value, false) < 0)
            throw StatusError(QbxmlStatus::InvalidValue(3020, "There was an error when converting the date value \"" +
                                                                  value + "\" in the field \"" + name + "\"."));
        return value;
    }
    if (!numeric)
        throw StatusError(QbxmlStatus::InvalidValue(
            3020, "There was an error when converting the number \"" + value + "\" in the field \"" + name + "\"."));
    if (type == "AMTTYPE") return QbText::Amount(QbText::ParseAmount(value));
    if (type == "INTTYPE") return std::to_string(static_cast<int64_t>(QbText::ParseDecimal(value)));
    return QbText::Decimal(QbText::ParseDecimal(value));
}

}  // namespace

DataExtStore::DataExtStore(CompanyFile& file, ObjectResolver resolve) : file_(file), resolve_(std::move(resolve)) {}

std::vector<TableSchema> DataExtStore::Schemas() {
    return {{"data_ext_defs",
             {{"id", "INTEGER PRIMARY KEY", ""},
              {"owner_id", "TEXT NOT NULL", ""},
              {"name", "TEXT NOT NULL", ""},
              {"name_key", "TEXT NOT NULL", ""},
              {"type", "TEXT NOT NULL", ""},
              {"assign_to", "TEXT NOT NULL", ""}},
             {"CREATE UNIQUE INDEX IF NOT EXISTS data_ext_defs_name ON data_ext_defs(owner_id, name_key);"},
             ""},
            {"data_ext_values",
             {{"id", "INTEGER PRIMARY KEY", ""},
              {"def_id", "INTEGER NOT NULL REFERENCES data_ext_defs(id)", ""},
              {"object_id", "TEXT NOT NULL", ""},
              {"value", "TEXT NOT NULL", ""}},
             {"CREATE UNIQUE INDEX IF NOT EXISTS data_ext_values_object ON data_ext_values(object_id, def_id);"},
             ""}};
}

void DataExtStore::AddDefinition(const XmlElement& add, QbxmlWriter& body) {
    const std::string owner = add.TextAt("OwnerID").value_or("0");
    const std::string name = add.TextAt("DataExtName").value_or("");
    const std::string type = add.TextAt("DataExtType").value_or("");
    if (name.empty()) throw StatusError(QbxmlStatus::Required("DataExtName"));
    if (QbText::Characters(name) > 31) throw StatusError(QbxmlStatus::TooLong(name, "DataExtName"));
    if (file_.Statement("SELECT 1 FROM data_ext_defs WHERE owner_id=?1 AND name_key=?2")
            .Bind(1, owner)
            .Bind(2, QbText::NameKey(name))
            .HasRow())
        throw StatusError(QbxmlStatus::NameInUse(name));
    std::string assigned;
    for (const XmlElement& object : add.Children("AssignToObject")) {
        if (!assigned.empty()) assigned += ',';
        assigned += object.Text();
    }
    file_.Statement("INSERT INTO data_ext_defs(owner_id, name, name_key, type, assign_to) VALUES(?1, ?2, ?3, ?4, ?5)")
        .Bind(1, owner).Bind(2, name).Bind(3, QbText::NameKey(name)).Bind(4, type).Bind(5, assigned)
        .Run();
    body.Open("DataExtDefRet");
    body.Element("OwnerID", owner);
    body.Element("DataExtID", std::to_string(file_.LastInsertId()));
    body.Element("DataExtName", name);
    body.Element("DataExtType", type);
    for (const XmlElement& object : add.Children("AssignToObject")) body.Element("AssignToObject", object.Text());
    body.Close("DataExtDefRet");
}

DataExtStore::Target DataExtStore::FindTarget(const XmlElement& element) {
    Target target;
    target.Owner = element.TextAt("OwnerID").value_or("0");
    const std::string name = element.TextAt("DataExtName").value_or("");
    SqliteStatement& def = file_.Statement("SELECT id, name, type, assign_to FROM data_ext_defs WHERE owner_id=?1 AND name_key=?2");
    def.Bind(1, target.Owner).Bind(2, QbText::NameKey(name));
    if (!def.Step()) throw StatusError(QbxmlStatus::InvalidReference("DataExtDef", name, "DataExt"));
    target.DefId = def.Int(0);
    target.Name = def.Text(1);
    target.Type = def.Text(2);
    std::string assigned = ",";
    assigned += def.Text(3);
    assigned += ',';
    def.Reset();
    const std::string objectType =
        element.TextAt("ListDataExtType").value_or(element.TextAt("TxnDataExtType").value_or(""));
    target.ObjectId = assigned.find("," + objectType + ",") == std::string::npos ? "" : resolve_(objectType, element);
    if (target.ObjectId.empty()) {
        auto ref = element.Child("ListObjRef");
        const std::string named = ref ? ref->TextAt("ListID").value_or(ref->TextAt("FullName").value_or(""))
                                      : element.TextAt("TxnID").value_or("");
        throw StatusError(QbxmlStatus::InvalidReference(objectType, named, "DataExt"));
    }
    return target;
}

void DataExtStore::DeleteValue(const XmlElement& element, int64_t now, QbxmlWriter& body) {
    const Target target = FindTarget(element);
    if (!file_.Statement("SELECT 1 FROM data_ext_values WHERE object_id=?1 AND def_id=?2")
             .Bind(1, target.ObjectId)
             .Bind(2, target.DefId)
             .HasRow())
        throw StatusError(QbxmlStatus::NotFound(target.Name));
    file_.Statement("DELETE FROM data_ext_values WHERE object_id=?1 AND def_id=?2")
        .Bind(1, target.ObjectId)
        .Bind(2, target.DefId)
        .Run();
    // DataExtDelRet: the request's own naming of the object, and when.
    body.Open("DataExtDelRet");
    body.Element("OwnerID", target.Owner);
    body.Element("DataExtName", target.Name);
    if (auto listType = element.TextAt("ListDataExtType")) {
        body.Element("ListDataExtType", *listType);
        body.Fields({{"ListObjRef/ListID", element.TextAt("ListObjRef/ListID").value_or("")},
                     {"ListObjRef/FullName", element.TextAt("ListObjRef/FullName").value_or("")}});
    } else {
        body.Element("TxnDataExtType", element.TextAt("TxnDataExtType").value_or(""));
        body.Element("TxnID", target.ObjectId);
    }
    body.Element("TimeDeleted", QbText::DateTime(now));
    body.Close("DataExtDelRet");
}

void DataExtStore::SetValue(const XmlElement& element, bool adding, QbxmlWriter& body) {
    const Target target = FindTarget(element);
    const std::string& owner = target.Owner;
    const int64_t defId = target.DefId;
    const std::string& definedName = target.Name;
    const std::string& type = target.Type;
    const std::string& objectId = target.ObjectId;
    const std::string value = Normalized(type, definedName, element.TextAt("DataExtValue").value_or(""));
    const bool present =
        file_.Statement("SELECT 1 FROM data_ext_values WHERE object_id=?1 AND def_id=?2").Bind(1, objectId).Bind(2, defId).HasRow();
    if (adding && present) throw StatusError(QbxmlStatus::NameInUse(definedName));
    if (!adding && !present) throw StatusError(QbxmlStatus::NotFound(definedName));
    file_.Statement("INSERT OR REPLACE INTO data_ext_values(def_id, object_id, value) VALUES(?1, ?2, ?3)")
        .Bind(1, defId).Bind(2, objectId).Bind(3, value)
        .Run();
    body.Open("DataExtRet");
    body.Element("OwnerID", owner);
    body.Element("DataExtName", definedName);
    body.Element("DataExtType", type);
    body.Element("DataExtValue", value);
    body.Close("DataExtRet");
}

void DataExtStore::Forget(const std::string& id) {
    file_.Statement("DELETE FROM data_ext_values WHERE object_id=?1").Bind(1, id).Run();
}

std::string DataExtStore::RetsFor(const std::vector<std::string>& owners, const std::string& id) {
    QbxmlWriter out;
    for (const std::string& owner : owners) {
        SqliteStatement& values = file_.Statement(
            "SELECT d.name, d.type, v.value FROM data_ext_values v JOIN data_ext_defs d ON d.id = v.def_id"
            " WHERE v.object_id=?1 AND d.owner_id=?2 ORDER BY d.id");
        values.Bind(1, id).Bind(2, owner);
        while (values.Step()) {
            out.Open("DataExtRet");
            out.Element("OwnerID", owner);
            out.Element("DataExtName", values.Text(0));
            out.Element("DataExtType", values.Text(1));
            out.Element("DataExtValue", values.Text(2));
            out.Close("DataExtRet");
        }
        values.Reset();
    }
    return out.Text();
}

}  // namespace tarn
