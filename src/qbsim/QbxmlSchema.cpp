#include "qbsim/QbxmlSchema.h"

#include <libxml/xmlschemas.h>

#include <cstring>
#include <memory>
#include <stdexcept>

#include "QbxmlMessagesXsd.h"

namespace tarn {

namespace {

void KeepFirstError(void* context, xmlErrorPtr error) {
    auto* reason = static_cast<std::string*>(context);
    if (reason->empty() && error && error->message) {
        *reason = error->message;
        while (!reason->empty() && (reason->back() == '\n' || reason->back() == ' ')) reason->pop_back();
    }
}

void IgnoreError(void*, xmlErrorPtr) {}

// The compiled schema, shared by every validation for the program's life.
xmlSchemaPtr CompiledSchema() {
    static const std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)> schema = [] {
        std::unique_ptr<xmlSchemaParserCtxt, decltype(&xmlSchemaFreeParserCtxt)> parser(
            xmlSchemaNewMemParserCtxt(kQbxmlMessagesXsd, static_cast<int>(std::strlen(kQbxmlMessagesXsd))),
            &xmlSchemaFreeParserCtxt);
        xmlSchemaSetParserStructuredErrors(parser.get(), &IgnoreError, nullptr);
        xmlSchemaPtr compiled = xmlSchemaParse(parser.get());
        if (compiled == nullptr) throw std::logic_error("the built-in qbXML message schema does not compile");
        return std::unique_ptr<xmlSchema, decltype(&xmlSchemaFree)>(compiled, &xmlSchemaFree);
    }();
    return schema.get();
}

}  // namespace

bool QbxmlSchema::Validate(xmlDocPtr document, std::string& reason) {
    reason.clear();
    std::unique_ptr<xmlSchemaValidCtxt, decltype(&xmlSchemaFreeValidCtxt)> validator(
        xmlSchemaNewValidCtxt(CompiledSchema()), &xmlSchemaFreeValidCtxt);
    xmlSchemaSetValidStructuredErrors(validator.get(), &KeepFirstError,
                                      &reason);
    return xmlSchemaValidateDoc(validator.get(), document) == 0;
}

}  // namespace tarn
