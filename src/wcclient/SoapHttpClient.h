#pragma once
#include <string>
#include <vector>

#include "webconnector/SoapCodec.h"

namespace tarn {

// Posts SOAP calls to one endpoint over HTTP(S) with libcurl, as the Web
// Connector does. Like it, it refuses plain HTTP to any host but this
// machine. Failures of the transport are thrown as std::runtime_error, SOAP
// faults as SoapFault.
class SoapHttpClient {
public:
    // `caFile`: certificates to trust besides the system's ("" none).
    SoapHttpClient(std::string url, std::string caFile, long timeoutSeconds);
    ~SoapHttpClient();
    SoapHttpClient(const SoapHttpClient&) = delete;
    SoapHttpClient& operator=(const SoapHttpClient&) = delete;

    // The result of the call: its text, or the items of an array.
    std::vector<std::string> Call(const SoapCall& call);

private:
    std::string url_;
    std::string caFile_;
    long timeoutSeconds_;
    void* curl_ = nullptr;
};

}  // namespace tarn
