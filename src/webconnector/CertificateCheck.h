#pragma once
#include <string>

namespace tarn {

// What a PEM certificate says of the host names it serves (GnuTLS).
class CertificateCheck {
public:
    // Whether the first certificate of `pem` names `host` (its subject
    // alternative names, else its common name, as TLS clients check them).
    // Throws std::runtime_error when `pem` holds no certificate.
    static bool NamesHost(const std::string& pem, const std::string& host);
};

}  // namespace tarn
