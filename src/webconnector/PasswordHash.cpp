#include "webconnector/PasswordHash.h"

#include <crypt.h>

#include <cstring>
#include <memory>
#include <stdexcept>

namespace tarn {

namespace {

// crypt_data is large; it lives on the heap and is wiped after use, as it
// holds the password's hash state.
struct CryptArea {
    CryptArea() : data(std::make_unique<crypt_data>()) { std::memset(data.get(), 0, sizeof(crypt_data)); }
    ~CryptArea() { explicit_bzero(data.get(), sizeof(crypt_data)); }
    std::unique_ptr<crypt_data> data;
};

}  // namespace

std::string PasswordHash::Make(const std::string& password) {
    char salt[CRYPT_GENSALT_OUTPUT_SIZE];
    if (crypt_gensalt_rn("$y$", 0, nullptr, 0, salt, sizeof salt) == nullptr)
        throw std::runtime_error("Cannot make a password salt: " + std::string(std::strerror(errno)));
    CryptArea area;
    const char* hash = crypt_rn(password.c_str(), salt, area.data.get(), sizeof(crypt_data));
    if (hash == nullptr || hash[0] == '*') throw std::runtime_error("Cannot hash the password");
    return hash;
}

bool PasswordHash::Verify(const std::string& password, const std::string& hash) {
    if (hash.empty() || hash[0] != '$') return false;
    CryptArea area;
    const char* computed = crypt_rn(password.c_str(), hash.c_str(), area.data.get(), sizeof(crypt_data));
    if (computed == nullptr || computed[0] == '*') return false;
    const size_t length = std::strlen(computed);
    if (length != hash.size()) return false;
    unsigned char difference = 0;
    for (size_t i = 0; i < length; ++i) difference |= static_cast<unsigned char>(computed[i] ^ hash[i]);
    return difference == 0;
}

}  // namespace tarn
