#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace tarn {

// qbXML text at the boundary between the gateway and the Web Connector:
// MultiValue text is Windows-1252 bytes, SOAP carries UTF-8, and the Web
// Connector's XML parser turns QuickBooks' CR LF line ends into LF.
class WebConnectorText {
public:
    // A request as the gateway has it, as UTF-8 for the SOAP message. A
    // request that declares UTF-8 is valid UTF-8 already and goes as it is.
    static std::string Outgoing(std::string_view request);
    // A response as the Web Connector posted it, as the stand-in back end
    // would give it: Windows-1252 bytes, lines ended by CR LF.
    static std::string Incoming(std::string_view response);
    // The HRESULT text of receiveResponseXML ("0x80040400", "-2147220480");
    // `fallback` when it does not read as a number.
    static uint32_t HResultNumber(std::string_view text, uint32_t fallback);
};

}  // namespace tarn
