#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// One prepared SQLite statement. Failures are thrown as StorageError.
// Binding starts a fresh execution: the statement is reset when the first
// parameter is bound after a step.
class SqliteStatement {
public:
    SqliteStatement(sqlite3* db, std::string_view sql);
    ~SqliteStatement();
    SqliteStatement(const SqliteStatement&) = delete;
    SqliteStatement& operator=(const SqliteStatement&) = delete;

    // Parameters count from 1.
    SqliteStatement& Bind(int index, int64_t value);
    SqliteStatement& Bind(int index, std::string_view value);
    SqliteStatement& BindNull(int index);
    // Next row: true while there is one.
    bool Step();
    // Runs to the end, ignoring rows.
    void Run();
    // Whether there is a row; the statement is reset after.
    bool HasRow();
    // The first column of the first row (0 when there is none); reset after.
    int64_t FirstInt();
    void Reset();

    int64_t Int(int column) const;
    std::string Text(int column) const;
    bool IsNull(int column) const;

private:
    void Check(int code) const;

    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
    bool stepped_ = false;
};

}  // namespace tarn
