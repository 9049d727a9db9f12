#include "webconnector/SoapCodec.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <limits>
#include <memory>

namespace tarn {

namespace {

constexpr const char* kEnvelopeNamespace = "http://schemas.xmlsoap.org/soap/envelope/";
constexpr const char* kEnvelopeStart =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
    "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\" "
    "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\">"
    "<soap:Body>";
constexpr const char* kEnvelopeEnd = "</soap:Body></soap:Envelope>";

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

Doc Parse(std::string_view body) {
    if (body.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw SoapFault("Client", "The message is too large");
    // No network, no entity substitution, no DTD loading; errors stay quiet
    // (they become the fault's text instead of lines on standard error).
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA;
    Doc doc(xmlReadMemory(body.data(), static_cast<int>(body.size()), "soap.xml", nullptr, options));
    if (!doc) throw SoapFault("Client", "The message is not well-formed XML");
    if (doc->intSubset != nullptr || doc->extSubset != nullptr)
        throw SoapFault("Client", "A message with a document type declaration is refused");
    return doc;
}

bool Is(const xmlNode* node, const char* name, const char* ns) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0 &&
           node->ns != nullptr && std::strcmp(reinterpret_cast<const char*>(node->ns->href), ns) == 0;
}

std::vector<xmlNode*> Elements(const xmlNode* parent) {
    std::vector<xmlNode*> found;
    for (xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) found.push_back(child);
        // Entity references cannot occur without a DTD; anything but
        // elements, text and comments is refused.
        if (child->type == XML_ENTITY_REF_NODE) throw SoapFault("Client", "Entity references are refused");
    }
    return found;
}

std::string Text(const xmlNode* node) {
    std::string text;
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) {
            text += reinterpret_cast<const char*>(child->content);
        } else if (child->type == XML_ELEMENT_NODE || child->type == XML_ENTITY_REF_NODE) {
            throw SoapFault("Client", std::string("Element ") + reinterpret_cast<const char*>(node->name) +
                                          " must hold text only");
        }
    }
    return text;
}

// The single element inside soap:Body.
xmlNode* BodyElement(const Doc& doc) {
    xmlNode* envelope = xmlDocGetRootElement(doc.get());
    if (!Is(envelope, "Envelope", kEnvelopeNamespace)) throw SoapFault("Client", "The message is not a SOAP 1.1 envelope");
    xmlNode* body = nullptr;
    for (xmlNode* child : Elements(envelope))
        if (Is(child, "Body", kEnvelopeNamespace)) body = child;
    if (body == nullptr) throw SoapFault("Client", "The envelope has no Body");
    std::vector<xmlNode*> calls = Elements(body);
    if (calls.size() != 1) throw SoapFault("Client", "The Body must hold exactly one element");
    return calls.front();
}

std::string Wrap(const std::string& inner) { return kEnvelopeStart + inner + kEnvelopeEnd; }

std::string ResponseOpen(const std::string& method) {
    return "<" + method + "Response xmlns=\"" + SoapCodec::Namespace + "\"><" + method + "Result>";
}

std::string ResponseClose(const std::string& method) { return "</" + method + "Result></" + method + "Response>"; }

}  // namespace

std::string SoapCall::Param(const std::string& name) const {
    for (const auto& [key, value] : Params)
        if (key == name) return value;
    return "";
}

std::string SoapCodec::Escape(std::string_view text) {
    std::string out;
    out.reserve(text.size() + text.size() / 8);
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\r': out += "&#13;"; break;
        default: out += c;
        }
    }
    return out;
}

SoapCall SoapCodec::ParseCall(std::string_view body) {
    Doc doc = Parse(body);
    xmlNode* method = BodyElement(doc);
    if (method->ns == nullptr || std::strcmp(reinterpret_cast<const char*>(method->ns->href), Namespace) != 0)
        throw SoapFault("Client", std::string("The call is not in the namespace ") + Namespace);
    SoapCall call;
    call.Method = reinterpret_cast<const char*>(method->name);
    for (xmlNode* param : Elements(method)) call.Params.emplace_back(reinterpret_cast<const char*>(param->name), Text(param));
    return call;
}

std::string SoapCodec::StringResult(const std::string& method, const std::string& value) {
    return Wrap(ResponseOpen(method) + Escape(value) + ResponseClose(method));
}

std::string SoapCodec::IntResult(const std::string& method, int value) {
    return Wrap(ResponseOpen(method) + std::to_string(value) + ResponseClose(method));
}

std::string SoapCodec::ArrayResult(const std::string& method, const std::vector<std::string>& values) {
    std::string items;
    for (const std::string& value : values) items += "<string>" + Escape(value) + "</string>";
    return Wrap(ResponseOpen(method) + items + ResponseClose(method));
}

std::string SoapCodec::Fault(const SoapFault& fault) {
    return Wrap("<soap:Fault><faultcode>soap:" + fault.Code + "</faultcode><faultstring>" + Escape(fault.what()) +
                "</faultstring></soap:Fault>");
}

std::string SoapCodec::CallBody(const SoapCall& call) {
    std::string inner = "<" + call.Method + " xmlns=\"" + Namespace + "\">";
    for (const auto& [name, value] : call.Params) inner += "<" + name + ">" + Escape(value) + "</" + name + ">";
    return Wrap(inner + "</" + call.Method + ">");
}

std::vector<std::string> SoapCodec::ParseResult(std::string_view body) {
    Doc doc = Parse(body);
    xmlNode* response = BodyElement(doc);
    if (Is(response, "Fault", kEnvelopeNamespace)) {
        std::string code = "Server", text;
        for (xmlNode* part : Elements(response)) {
            const std::string name = reinterpret_cast<const char*>(part->name);
            if (name == "faultcode") code = Text(part);
            if (name == "faultstring") text = Text(part);
        }
        throw SoapFault(code, text);
    }
    std::vector<xmlNode*> results = Elements(response);
    if (results.size() != 1) throw SoapFault("Server", "The response must hold exactly one result");
    std::vector<xmlNode*> items = Elements(results.front());
    if (items.empty()) return {Text(results.front())};
    std::vector<std::string> values;
    for (xmlNode* item : items) values.push_back(Text(item));
    return values;
}

}  // namespace tarn
