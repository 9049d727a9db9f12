#pragma once
#include <string>

namespace tarn {

// Web Connector passwords kept as salted slow hashes (yescrypt through
// libxcrypt's crypt); the clear password is never kept.
class PasswordHash {
public:
    // A fresh salt and the hash of `password` ("$y$..."). Throws
    // std::runtime_error when the system cannot make one.
    static std::string Make(const std::string& password);
    // Whether `password` hashes to `hash`, compared in constant time. An
    // empty or unreadable hash matches nothing.
    static bool Verify(const std::string& password, const std::string& hash);
};

}  // namespace tarn
