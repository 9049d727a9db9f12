#pragma once
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tarn {

// A malformed or refused SOAP message: answered as a SOAP fault.
class SoapFault : public std::runtime_error {
public:
    SoapFault(std::string code, const std::string& text) : std::runtime_error(text), Code(std::move(code)) {}
    std::string Code;  // "Client" (the caller's message is at fault) or "Server"
};

// One SOAP 1.1 call of the Web Connector's protocol: the method (the local
// name of the Body's element) and its parameters in document order.
struct SoapCall {
    std::string Method;
    std::vector<std::pair<std::string, std::string>> Params;

    // The text of parameter `name`; "" when absent.
    std::string Param(const std::string& name) const;
};

// SOAP 1.1 document/literal in the namespace http://developer.intuit.com/,
// both ways. Messages are parsed with libxml2 without network access, without
// loading or substituting entities, and a document with a DTD is refused, so
// a message can neither reach out nor expand. Texts are UTF-8.
class SoapCodec {
public:
    static constexpr const char* Namespace = "http://developer.intuit.com/";
    // Elements, attributes and namespace declarations a message may hold: a
    // call of the protocol has fewer than twenty.
    static constexpr size_t MaxNodes = 256;

    // The endpoint's side. ParseCall throws SoapFault on anything that is not
    // a well-formed envelope with one call in its Body.
    static SoapCall ParseCall(std::string_view body);
    static std::string StringResult(const std::string& method, const std::string& value);
    static std::string IntResult(const std::string& method, int value);
    static std::string ArrayResult(const std::string& method, const std::vector<std::string>& values);
    static std::string Fault(const SoapFault& fault);

    // The Web Connector's side. ParseResult gives the result's text, or the
    // texts of its <string> items for an array; a fault is thrown as SoapFault.
    static std::string CallBody(const SoapCall& call);
    static std::vector<std::string> ParseResult(std::string_view body);

    // Text escaped for XML content; CR is written &#13; so it survives parsing.
    static std::string Escape(std::string_view text);
};

}  // namespace tarn
