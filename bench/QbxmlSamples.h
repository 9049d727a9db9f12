#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

namespace tarn::bench {

// A qbXML request holding `messages`, as a client sends it.
inline std::string Envelope(const std::string& messages) {
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"stopOnError\">\r\n" +
           messages + "</QBXMLMsgsRq>\r\n</QBXML>\r\n";
}

// The name of the benchmark companies' customer `number`: "Customer 0000042".
inline std::string CustomerName(int64_t number) {
    char name[32];
    std::snprintf(name, sizeof name, "Customer %07lld", static_cast<long long>(number));
    return name;
}

}  // namespace tarn::bench
