#pragma once
#include <stdexcept>
#include <string>

namespace tarn {

// A failure of the company file's database (disk full, damaged file, ...).
class StorageError : public std::runtime_error {
public:
    explicit StorageError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace tarn
