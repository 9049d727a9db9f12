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

// Counts the elements, attributes and namespace declarations of a message
// as libxml2 reads it, and stops the parse past SoapCodec::MaxNodes, so a
// message of millions of empty elements is refused before its tree is built.
struct NodeCount {
    startElementNsSAX2Func Inner = nullptr;
    size_t Seen = 0;
    bool Exceeded = false;
};

void CountingStartElement(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri,
                          int namespaces, const xmlChar** declared, int attributes, int defaulted,
                          const xmlChar** values) {
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    auto* count = static_cast<NodeCount*>(parser->_private);
    count->Seen += 1 + static_cast<size_t>(namespaces) + static_cast<size_t>(attributes);
    if (count->Seen > SoapCodec::MaxNodes) {
        count->Exceeded = true;
        xmlStopParser(parser);
        return;
    }
    count->Inner(context, name, prefix, uri, namespaces, declared, attributes, defaulted, values);
}

struct ParserFree {
    void operator()(xmlParserCtxt* parser) const { xmlFreeParserCtxt(parser); }
};

Doc Parse(std::string_view body) {
    if (body.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw SoapFault("Client", "The message is too large");
    std::unique_ptr<xmlParserCtxt, ParserFree> parser(xmlNewParserCtxt());
    if (!parser) throw SoapFault("Server", "Out of memory reading the message");
    NodeCount count;
    count.Inner = parser->sax->startElementNs;
    parser->sax->startElementNs = &CountingStartElement;
    parser->_private = &count;
    // No network, no entity substitution, no DTD loading; errors stay quiet
    // (they become the fault's text instead of lines on standard error).
    // Without XML_PARSE_HUGE libxml2 stops at a text of 10,000,000 bytes and
    // hands back the tree read so far: an answer of QuickBooks cut short. The
    // size is bounded by the endpoint instead, and any error of the parser,
    // even one after which it still gave a tree, refuses the whole message.
    const int options =
        XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA | XML_PARSE_HUGE;
    Doc doc(xmlCtxtReadMemory(parser.get(), body.data(), static_cast<int>(body.size()), "soap.xml", nullptr, options));
    if (count.Exceeded)
        throw SoapFault("Client", "The message holds more than " + std::to_string(SoapCodec::MaxNodes) +
                                      " elements and attributes");
    if (!doc || !parser->wellFormed || parser->errNo != XML_ERR_OK)
        throw SoapFault("Client", "The message is not well-formed XML");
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
