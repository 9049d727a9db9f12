#include "qbsim/TableSchema.h"

#include <set>

#include "qbsim/CompanyFile.h"

namespace tarn {

void TableSchema::Ensure(CompanyFile& file) const {
    std::set<std::string> existing;
    SqliteStatement& info = file.Statement("SELECT name FROM pragma_table_info(?1)");
    info.Bind(1, Name);
    while (info.Step()) existing.insert(info.Text(0));
    info.Reset();
    if (existing.empty()) {
        std::string create = "CREATE TABLE " + Name + "(";
        for (size_t i = 0; i < Columns.size(); ++i)
            create += (i ? ", " : "") + Columns[i].Name + " " + Columns[i].Declaration;
        create += ");";
        file.Execute(create.c_str());
        if (!OnCreate.empty()) file.Execute(OnCreate.c_str());
    } else {
        for (const Column& column : Columns) {
            if (existing.count(column.Name)) continue;
            const std::string add = "ALTER TABLE " + Name + " ADD COLUMN " + column.Name + " " + column.Declaration + ";";
            file.Execute(add.c_str());
            if (column.FillFrom.empty()) continue;
            const std::string fill = "UPDATE " + Name + " SET " + column.Name + " = " + column.FillFrom + ";";
            file.Execute(fill.c_str());
        }
    }
    for (const std::string& extra : Extras) file.Execute(extra.c_str());
}

}  // namespace tarn
