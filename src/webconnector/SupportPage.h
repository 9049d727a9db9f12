#pragma once
#include <string>

namespace tarn {

// What a GET of the endpoint answers. The Web Connector fetches a .QWC
// file's AppSupport address when the file is added and refuses the
// application unless it answers 200 (its errors QBWC1003 and QBWC1004);
// people and .NET tooling fetch the service's WSDL with "?wsdl". The page
// shows no secret and nothing of the company's data.
class SupportPage {
public:
    // The support page: what the service is, its version, whether QuickBooks
    // is connected now, and where the operator's documentation is.
    static std::string Html(bool quickBooksConnected);
    // The service's WSDL: the Web Connector's SOAP methods, document/literal
    // in the namespace http://developer.intuit.com/, served at `appUrl`.
    static std::string Wsdl(const std::string& appUrl);
    // The operator's documentation address set at build time, or empty.
    static const char* DocumentationAddress();
};

}  // namespace tarn
