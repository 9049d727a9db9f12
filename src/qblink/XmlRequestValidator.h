#pragma once
#include <memory>
#include <string>

#include <sys/types.h>

namespace tarn {

// Checks a qbXML request against the qbXML 3.0 operations schema
// "qbxmlops30.xsd" in a given folder and reports the first error: its reason,
// the source line, column, line, character position and an excerpt of the
// line. The parsed schema is kept between calls and parsed again only when the
// file changes, so repeated calls answer exactly as a fresh parse would.
// With the built-in fallback, a folder without the file has requests checked
// against the schema the program carries (BuiltInQbxmlSchema), and the report
// says so in a last line.
class XmlRequestValidator {
public:
    static constexpr const char* SchemaFileName = "qbxmlops30.xsd";
    enum class Fallback { None, BuiltIn };

    explicit XmlRequestValidator(std::string folder, Fallback fallback = Fallback::None);
    ~XmlRequestValidator();
    XmlRequestValidator(const XmlRequestValidator&) = delete;
    XmlRequestValidator& operator=(const XmlRequestValidator&) = delete;

    const std::string& SchemaPath() const { return schemaPath_; }

    // The text as it is parsed: the four qbXML 3.0 version instructions
    // removed (any case), field marks (byte 254) turned into CR LF, and an XML
    // declaration put in front unless the text has one ("<?xml", exact case).
    static std::string Prepare(std::string text);

    // True and "" when valid; otherwise false and the six-line report, or
    // "Unable To validate: " with the reason validation could not be done.
    bool Validate(std::string sInXML, std::string& sResults);

private:
    class Schema;
    // The parsed schema, read again when the file's identity, size or time
    // changed; the built-in one when the file is missing and the fallback is
    // on. Throws ValidationFailure when it cannot be read or parsed.
    const Schema& CurrentSchema();
    // The report's last line naming the built-in schema.
    std::string BuiltInNote() const;

    std::string schemaPath_;
    Fallback fallback_;
    std::unique_ptr<Schema> schema_;
    std::unique_ptr<Schema> builtIn_;
};

}  // namespace tarn
