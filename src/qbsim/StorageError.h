#pragma once
#include <stdexcept>
#include <string>

namespace tarn {

// A failure of the company file's database (disk full, damaged file, ...),
// with SQLite's result code when SQLite reported it (else 0).
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& what, int code = 0) : std::runtime_error(what), code_(code) {}

    // Another program holds the database (SQLITE_BUSY or SQLITE_LOCKED).
    bool HeldElsewhere() const { return (code_ & 0xFF) == 5 || (code_ & 0xFF) == 6; }

private:
    int code_;
};

}  // namespace tarn
