#pragma once
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <unordered_map>
#include <memory>
#include <string>

#include "qbsim/SqliteStatement.h"

namespace tarn {

// A company file of ours: a SQLite database marked with our application id
// and format version. A file is looked at before anything opens it as a
// database, so a file that is not ours is never written; an open file is held
// with an exclusive lock, so one program at a time uses it. Opening refuses
// with the request processor's error numbers (ProcessorError).
class CompanyFile {
public:
    static constexpr uint32_t ApplicationId = 0x54524E51;  // "TRNQ"
    // 2: row counts and name indexes; jobs, vendors, accounts, items of every
    // type, classes, terms, sales tax codes; sales receipts, credit memos,
    // payments; kept answers of message sets. 3: the fields sales forms and
    // payments keep as data (kept), customers' job fields, sales orders. 4:
    // employees, other names, sales reps, payment and ship methods, customer
    // and vendor types; sales tax, payment and group items; customers' and
    // vendors' references to them. 5: purchase orders, checks, item
    // receipts, vendor credits, journal entries and deposits (the ledger
    // tables), items' quantities on order. A file of an earlier format is
    // brought up to this one when it is opened.
    static constexpr uint32_t FormatVersion = 5;

    using Initializer = std::function<void(CompanyFile&)>;

    // Opens an existing company file of ours.
    static std::unique_ptr<CompanyFile> Open(const std::string& path);
    // Makes a new, empty company file with all its tables: fails if anything
    // exists at `path`. `initialize`, if given, adds to it in the creating
    // transaction. Nothing is left behind when it fails.
    static std::unique_ptr<CompanyFile> Create(const std::string& path, const std::string& companyName,
                                               const Initializer& initialize = {});

    ~CompanyFile();
    CompanyFile(const CompanyFile&) = delete;
    CompanyFile& operator=(const CompanyFile&) = delete;

    // The absolute path the file was opened by.
    const std::string& Path() const { return path_; }
    // Whether `path` names this very file (the same file, by whatever path).
    bool IsSameFile(const std::string& path) const;

    // A prepared statement kept for the file's life, reset for a new run.
    SqliteStatement& Statement(const std::string& sql);
    void Execute(const char* sql);
    // The rowid of the row the last INSERT made.
    int64_t LastInsertId() const;

    // The transaction of a request and the savepoint of one of its messages,
    // through statements prepared once.
    void Begin();
    void Commit();
    void Rollback();
    void Savepoint();
    void Release();
    // Undoes what was done since Savepoint() and ends the savepoint.
    void RollbackToSavepoint();

    std::string Meta(const char* key);
    void SetMeta(const char* key, const std::string& value);
    // Returns the counter's value and stores it plus one.
    int64_t TakeCounter(const char* key);

private:
    CompanyFile(std::string path, int lockFd, sqlite3* db);
    int64_t UserVersion();
    void Upgrade();

    std::string path_;
    int lockFd_;
    sqlite3* db_;
    std::unordered_map<std::string, std::unique_ptr<SqliteStatement>> statements_;
};

}  // namespace tarn
