#include "webconnector/CertificateCheck.h"

#include <gnutls/x509.h>

#include <memory>
#include <stdexcept>

namespace tarn {

bool CertificateCheck::NamesHost(const std::string& pem, const std::string& host) {
    gnutls_x509_crt_t certificate = nullptr;
    if (gnutls_x509_crt_init(&certificate) < 0) throw std::runtime_error("cannot read certificates");
    std::unique_ptr<gnutls_x509_crt_int, void (*)(gnutls_x509_crt_t)> owned(certificate, gnutls_x509_crt_deinit);
    const gnutls_datum_t data{reinterpret_cast<unsigned char*>(const_cast<char*>(pem.data())),
                              static_cast<unsigned int>(pem.size())};
    if (gnutls_x509_crt_import(certificate, &data, GNUTLS_X509_FMT_PEM) < 0)
        throw std::runtime_error("it holds no PEM certificate");
    return gnutls_x509_crt_check_hostname(certificate, host.c_str()) != 0;
}

}  // namespace tarn
