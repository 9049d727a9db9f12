#pragma once
#include <cstdlib>
#include <string>

#include "support/ScratchFolder.h"

namespace tarn::test {

// A self-signed certificate for localhost and 127.0.0.1, made with certtool
// in `folder`: cert.pem, key.pem. False when certtool failed.
inline bool MakeTestCertificate(const ScratchFolder& folder) {
    folder.Write("cert.cfg",
                 "cn = localhost\ndns_name = localhost\nip_address = 127.0.0.1\nexpiration_days = 2\n"
                 "ca\ncert_signing_key\ntls_www_server\nsigning_key\nencryption_key\n");
    const std::string key = folder / "key.pem";
    const std::string cert = folder / "cert.pem";
    const std::string make = "certtool --generate-privkey --key-type=ecdsa --outfile '" + key +
                             "' >/dev/null 2>&1 && certtool --generate-self-signed --load-privkey '" + key +
                             "' --template '" + (folder / "cert.cfg") + "' --outfile '" + cert + "' >/dev/null 2>&1";
    return std::system(make.c_str()) == 0;
}

// Options of an HTTPS endpoint with the certificate made in `folder`.
template <typename Options>
bool WithTestCertificate(const ScratchFolder& folder, Options& options) {
    if (!MakeTestCertificate(folder)) return false;
    options.CertPem = folder.Read("cert.pem");
    options.KeyPem = folder.Read("key.pem");
    return true;
}

}  // namespace tarn::test
