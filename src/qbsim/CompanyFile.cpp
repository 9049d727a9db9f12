#include "qbsim/CompanyFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "qbsim/CompanySchema.h"
#include "qbsim/SdkError.h"
#include "qbsim/StorageError.h"

namespace tarn {

namespace {

constexpr size_t kHeaderSize = 100;
constexpr char kSqliteMagic[] = "SQLite format 3";  // with its NUL, 16 bytes
constexpr size_t kUserVersionOffset = 60;
constexpr size_t kApplicationIdOffset = 68;

std::string AbsolutePath(const std::string& path) {
    return std::filesystem::absolute(path).lexically_normal().string();
}

uint32_t BigEndian32(const unsigned char* bytes) {
    return (uint32_t{bytes[0]} << 24) | (uint32_t{bytes[1]} << 16) | (uint32_t{bytes[2]} << 8) | bytes[3];
}

// The descriptor closes with the object unless released.
class FdGuard {
public:
    explicit FdGuard(int fd) : fd_(fd) {}
    ~FdGuard() {
        if (fd_ >= 0) close(fd_);
    }
    FdGuard(const FdGuard&) = delete;
    FdGuard& operator=(const FdGuard&) = delete;
    int Get() const { return fd_; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// Refuses, with the SDK's numbers, a file that is not a company file of ours
// in a format this program knows. Reads the header only.
void CheckHeader(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) throw SdkError::Make(SdkError::CannotOpenFile);
    unsigned char header[kHeaderSize];
    const ssize_t got = pread(fd, header, sizeof header, 0);
    if (got < 0) throw SdkError::Make(SdkError::CannotOpenFile);
    if (static_cast<size_t>(got) < kHeaderSize || std::memcmp(header, kSqliteMagic, sizeof kSqliteMagic) != 0 ||
        BigEndian32(header + kApplicationIdOffset) != CompanyFile::ApplicationId ||
        BigEndian32(header + kUserVersionOffset) > CompanyFile::FormatVersion)
        throw SdkError::Make(SdkError::FileVersionUnknown);
}

void TakeLock(int fd) {
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) throw SdkError::Make(SdkError::CannotLockFile);
}

sqlite3* OpenDatabase(const std::string& path) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return nullptr;
    }
    sqlite3_extended_result_codes(db, 1);
    return db;
}

void ExecuteOn(sqlite3* db, const char* sql) {
    char* message = nullptr;
    const int code = sqlite3_exec(db, sql, nullptr, nullptr, &message);
    if (code != SQLITE_OK) {
        std::string text = message ? message : sqlite3_errmsg(db);
        sqlite3_free(message);
        throw StorageError(text, code);
    }
}

// Held for the whole session: exclusive locking keeps the lock between
// transactions; every commit is on disk before it returns.
constexpr const char* kSessionPragmas =
    "PRAGMA locking_mode=EXCLUSIVE; PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;";

}  // namespace

CompanyFile::CompanyFile(std::string path, int lockFd, sqlite3* db)
    : path_(std::move(path)), lockFd_(lockFd), db_(db) {}

CompanyFile::~CompanyFile() {
    statements_.clear();
    sqlite3_close(db_);
    close(lockFd_);
}

std::unique_ptr<CompanyFile> CompanyFile::Open(const std::string& path) {
    const std::string absolute = AbsolutePath(path);
    // Never blocks or takes a terminal, whatever kind of file a client names.
    FdGuard fd(open(absolute.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (fd.Get() < 0) throw SdkError::Make(SdkError::CannotOpenFile);
    CheckHeader(fd.Get());
    TakeLock(fd.Get());
    sqlite3* db = OpenDatabase(absolute);
    if (db == nullptr) throw SdkError::Make(SdkError::CannotOpenFile);
    std::unique_ptr<CompanyFile> file(new CompanyFile(absolute, fd.Release(), db));
    try {
        file->Execute(kSessionPragmas);
        file->Meta("CompanyName");
        if (file->UserVersion() < FormatVersion) file->Upgrade();
    } catch (const StorageError& error) {
        // Another program's lock on the database is not a damaged file.
        if (error.HeldElsewhere()) throw SdkError::Make(SdkError::CannotLockFile);
        throw SdkError::Make(SdkError::FileVersionUnknown);  // marked as ours but damaged
    }
    return file;
}

std::unique_ptr<CompanyFile> CompanyFile::Create(const std::string& path, const std::string& companyName,
                                                 const Initializer& initialize) {
    const std::string absolute = AbsolutePath(path);
    FdGuard fd(open(absolute.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (fd.Get() < 0) throw StorageError(absolute + ": " + std::strerror(errno));
    auto removeAll = [&absolute] {
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) unlink((absolute + suffix).c_str());
    };
    std::unique_ptr<CompanyFile> file;
    try {
        TakeLock(fd.Get());
        sqlite3* db = OpenDatabase(absolute);
        if (db == nullptr) throw StorageError(absolute + ": cannot be opened as a database");
        file.reset(new CompanyFile(absolute, fd.Release(), db));
        file->Execute(kSessionPragmas);
        file->Execute("PRAGMA journal_mode=WAL;");
        const std::string marks = "PRAGMA application_id=" + std::to_string(ApplicationId) +
                                  "; PRAGMA user_version=" + std::to_string(FormatVersion) + ";";
        file->Execute(marks.c_str());
        file->Begin();
        CompanySchema::Ensure(*file, false);
        file->SetMeta("CompanyName", companyName);
        if (initialize) initialize(*file);
        file->Commit();
        file->Execute("PRAGMA wal_checkpoint(TRUNCATE);");
    } catch (...) {
        file.reset();
        removeAll();
        throw;
    }
    return file;
}

bool CompanyFile::IsSameFile(const std::string& path) const {
    struct stat mine {};
    struct stat other {};
    if (fstat(lockFd_, &mine) != 0 || stat(AbsolutePath(path).c_str(), &other) != 0) return false;
    return mine.st_dev == other.st_dev && mine.st_ino == other.st_ino;
}

SqliteStatement& CompanyFile::Statement(const std::string& sql) {
    auto found = statements_.find(sql);
    if (found == statements_.end())
        found = statements_.emplace(sql, std::make_unique<SqliteStatement>(db_, sql)).first;
    found->second->Reset();
    return *found->second;
}

void CompanyFile::Execute(const char* sql) { ExecuteOn(db_, sql); }

int64_t CompanyFile::LastInsertId() const { return sqlite3_last_insert_rowid(db_); }

void CompanyFile::Begin() { Statement("BEGIN IMMEDIATE").Run(); }

void CompanyFile::Commit() { Statement("COMMIT").Run(); }

void CompanyFile::Savepoint() { Statement("SAVEPOINT message").Run(); }

void CompanyFile::Release() { Statement("RELEASE message").Run(); }

void CompanyFile::RollbackToSavepoint() {
    Statement("ROLLBACK TO message").Run();
    Release();
}

int64_t CompanyFile::UserVersion() {
    SqliteStatement& version = Statement("PRAGMA user_version");
    version.Step();
    const int64_t value = version.Int(0);
    version.Reset();
    return value;
}

void CompanyFile::Upgrade() {
    Begin();
    try {
        CompanySchema::Ensure(*this, true);
        Execute(("PRAGMA user_version=" + std::to_string(FormatVersion) + ";").c_str());
        Commit();
    } catch (...) {
        Rollback();
        throw;
    }
}

void CompanyFile::Rollback() {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK;", nullptr, nullptr, nullptr);
}

std::string CompanyFile::Meta(const char* key) {
    SqliteStatement& select = Statement("SELECT value FROM meta WHERE key=?1");
    select.Bind(1, key);
    return select.Step() ? select.Text(0) : std::string();
}

void CompanyFile::SetMeta(const char* key, const std::string& value) {
    Statement("INSERT OR REPLACE INTO meta(key, value) VALUES(?1, ?2)").Bind(1, key).Bind(2, value).Run();
}

int64_t CompanyFile::TakeCounter(const char* key) {
    SqliteStatement& select = Statement("SELECT value FROM meta WHERE key=?1");
    select.Bind(1, key);
    if (!select.Step()) throw StorageError(std::string("missing counter ") + key);
    const int64_t value = select.Int(0);
    select.Reset();
    Statement("UPDATE meta SET value=?2 WHERE key=?1").Bind(1, key).Bind(2, value + 1).Run();
    return value;
}

}  // namespace tarn
