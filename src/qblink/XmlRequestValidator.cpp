#include "qblink/XmlRequestValidator.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlschemas.h>
#include <sys/stat.h>

#include "qblink/BuiltInQbxmlSchema.h"
#include "util/StringUtil.h"
#include "util/Windows1252.h"

namespace tarn {

namespace {

constexpr const char* CrLf = "\r\n";
constexpr size_t ExcerptLead = 10;
constexpr size_t ExcerptLength = 100;

// Why validation could not be done: ends the call with "Unable To validate: ".
struct ValidationFailure {
    long number;
    std::string source;
    std::string description;
};

// The first error the parser or the schema reported.
struct ParseError {
    std::string reason;
    int code = 0;
    int line = 0;
    int column = 0;
};

std::string WithoutTrailingNewlines(const char* message) {
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Where each line of the text begins and how long it is, its line end left
// out. Lines end where the XML parser counts them, at LF (a CR before it
// belongs to the line end), so a request written with LF line ends is
// reported on like one with CR LF.
struct LineSpan {
    size_t start;
    size_t length;
};

std::vector<LineSpan> LinesOf(const std::string& text) {
    std::vector<LineSpan> lines;
    size_t start = 0;
    const auto add = [&](size_t end) {
        const size_t length = end > start && text[end - 1] == '\r' ? end - start - 1 : end - start;
        lines.push_back({start, length});
    };
    for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) add(end);
    add(text.size());
    return lines;
}

// The request may come from any client: it must not make the parser read
// files or fetch anything while it is checked.
xmlParserInputPtr RefuseExternalEntity(const char*, const char*, xmlParserCtxtPtr) {
    return nullptr;
}

// Keeps the first error libxml2 reports while it lives, both through the
// contexts it is handed to and through libxml2's own handler (which would
// otherwise print to standard error); the previous handler comes back
// afterwards. For a request from a client it also refuses external entities.
class FirstErrorCatcher {
public:
    enum class ExternalEntities { Allowed, Refused };

    explicit FirstErrorCatcher(ExternalEntities entities)
        : previousHandler_(xmlStructuredError),
          previousContext_(xmlStructuredErrorContext),
          previousLoader_(xmlGetExternalEntityLoader()) {
        xmlSetStructuredErrorFunc(this, &FirstErrorCatcher::Catch);
        if (entities == ExternalEntities::Refused) {
            xmlSetExternalEntityLoader(RefuseExternalEntity);
        }
    }
    ~FirstErrorCatcher() {
        xmlSetExternalEntityLoader(previousLoader_);
        xmlSetStructuredErrorFunc(previousContext_, previousHandler_);
    }
    FirstErrorCatcher(const FirstErrorCatcher&) = delete;
    FirstErrorCatcher& operator=(const FirstErrorCatcher&) = delete;

    static void Catch(void* self, xmlErrorPtr error) {
        auto& catcher = *static_cast<FirstErrorCatcher*>(self);
        if (!catcher.first_ && error->level >= XML_ERR_ERROR) {
            catcher.first_ = ParseError{WithoutTrailingNewlines(error->message), error->code, error->line, error->int2};
        }
    }
    const std::optional<ParseError>& First() const { return first_; }

private:
    xmlStructuredErrorFunc previousHandler_;
    void* previousContext_;
    xmlExternalEntityLoader previousLoader_;
    std::optional<ParseError> first_;
};

// Parses and validates the prepared text; nothing when it is valid.
std::optional<ParseError> FirstErrorOf(xmlSchemaPtr schema, const std::string& text) {
    const std::string parsed = Windows1252::DeclaresEncoding(text) ? text : Windows1252::ToUtf8(text);
    if (parsed.size() > static_cast<size_t>(INT32_MAX)) {
        throw ValidationFailure{7, "XMLValidate", "The request is too large to validate"};
    }
    FirstErrorCatcher catcher(FirstErrorCatcher::ExternalEntities::Refused);
    xmlSchemaValidCtxtPtr validation = xmlSchemaNewValidCtxt(schema);
    if (validation == nullptr) {
        throw ValidationFailure{0, "libxml2", "Cannot start validation: out of memory"};
    }
    xmlSchemaSetValidStructuredErrors(validation, &FirstErrorCatcher::Catch, &catcher);
    // The stream takes the input buffer over and frees it.
    xmlParserInputBufferPtr input =
        xmlParserInputBufferCreateMem(parsed.data(), static_cast<int>(parsed.size()), XML_CHAR_ENCODING_NONE);
    const int code = input ? xmlSchemaValidateStream(validation, input, XML_CHAR_ENCODING_NONE, nullptr, nullptr) : -1;
    xmlSchemaFreeValidCtxt(validation);
    if (code == 0) {
        return std::nullopt;
    }
    if (!catcher.First()) {
        throw ValidationFailure{code, "libxml2", "The request was refused without a reason"};
    }
    return catcher.First();
}

// The six report lines.
std::string ReportOf(const std::string& text, const ParseError& error) {
    const std::vector<LineSpan> lines = LinesOf(text);
    if (error.line < 1 || static_cast<size_t>(error.line) > lines.size()) {
        throw ValidationFailure{9, "XMLValidate",
                                "Subscript out of range: the error is on line " + std::to_string(error.line) +
                                    ", the request has " + std::to_string(lines.size()) + " line(s)"};
    }
    const size_t column = static_cast<size_t>(std::max(error.column, 0));
    const std::string_view line = std::string_view(text).substr(lines[error.line - 1].start, lines[error.line - 1].length);
    const size_t start = column > ExcerptLead ? column - ExcerptLead - 1 : 0;
    return "Reason: " + error.reason + CrLf +                                            //
           "scrText: " + std::string(line) + CrLf +                                      //
           "LinePos: " + std::to_string(column) + CrLf +                                 //
           "Line: " + std::to_string(error.line) + CrLf +                                //
           "FilePos: " + std::to_string(lines[error.line - 1].start + column) + CrLf +  //
           (start < line.size() ? std::string(line.substr(start, ExcerptLength)) : std::string());
}

}  // namespace

// A parsed schema and the identity of the file it came from (none for the
// built-in one).
class XmlRequestValidator::Schema {
public:
    Schema(const std::string& path, const struct stat& file) : file_(file), builtIn_(false) {
        FirstErrorCatcher catcher(FirstErrorCatcher::ExternalEntities::Allowed);
        Parse(catcher, xmlSchemaNewParserCtxt(path.c_str()), "The schema " + path);
    }
    explicit Schema(std::string_view text) : file_{}, builtIn_(true) {
        // The built-in schema names no other file: nothing is read.
        FirstErrorCatcher catcher(FirstErrorCatcher::ExternalEntities::Refused);
        Parse(catcher, xmlSchemaNewMemParserCtxt(text.data(), static_cast<int>(text.size())),
              std::string("The schema ") + BuiltInQbxmlSchema::Name);
    }
    ~Schema() { xmlSchemaFree(schema_); }
    Schema(const Schema&) = delete;
    Schema& operator=(const Schema&) = delete;

    bool IsOf(const struct stat& file) const {
        return file.st_dev == file_.st_dev && file.st_ino == file_.st_ino && file.st_size == file_.st_size &&
               file.st_mtim.tv_sec == file_.st_mtim.tv_sec && file.st_mtim.tv_nsec == file_.st_mtim.tv_nsec;
    }
    xmlSchemaPtr Get() const { return schema_; }
    bool BuiltIn() const { return builtIn_; }

private:
    void Parse(FirstErrorCatcher& catcher, xmlSchemaParserCtxtPtr parser, const std::string& what) {
        if (parser != nullptr) {
            xmlSchemaSetParserStructuredErrors(parser, &FirstErrorCatcher::Catch, &catcher);
            schema_ = xmlSchemaParse(parser);
            xmlSchemaFreeParserCtxt(parser);
        }
        if (schema_ == nullptr) {
            const ParseError error = catcher.First().value_or(ParseError{"it cannot be parsed"});
            throw ValidationFailure{error.code, "libxml2", what + " is not valid: " + error.reason};
        }
    }

    struct stat file_;
    bool builtIn_;
    xmlSchemaPtr schema_ = nullptr;
};

XmlRequestValidator::XmlRequestValidator(std::string folder, Fallback fallback)
    : schemaPath_(std::move(folder)), fallback_(fallback) {
    if (schemaPath_.empty() || schemaPath_.back() != '/') {
        schemaPath_ += '/';
    }
    schemaPath_ += SchemaFileName;
}

XmlRequestValidator::~XmlRequestValidator() = default;

std::string XmlRequestValidator::Prepare(std::string text) {
    for (const char* instruction : {"<?qbxml version=\"3.0\"?>", "<?qbxml version='3.0'?>",
                                    "<?qbxml version=\"3.0\" ?>", "<?qbxml version='3.0' ?>"}) {
        text = ReplaceNoCase(text, instruction, "");
    }
    std::string marked;
    marked.reserve(text.size());
    for (char c : text) {
        if (c == FieldMark) {
            marked += CrLf;
        } else {
            marked += c;
        }
    }
    if (marked.find("<?xml") == std::string::npos) {
        marked.insert(0, std::string("<?xml version='1.0' ?>") + CrLf);
    }
    return marked;
}

const XmlRequestValidator::Schema& XmlRequestValidator::CurrentSchema() {
    struct stat file {};
    if (stat(schemaPath_.c_str(), &file) != 0) {
        schema_.reset();
        if (errno == ENOENT && fallback_ == Fallback::BuiltIn) {
            if (!builtIn_) builtIn_ = std::make_unique<Schema>(BuiltInQbxmlSchema::Text());
            return *builtIn_;
        }
        throw ValidationFailure{errno, "XMLValidate",
                                "Cannot read the schema " + schemaPath_ + ": " + std::strerror(errno)};
    }
    if (!schema_ || !schema_->IsOf(file)) {
        schema_.reset();
        schema_ = std::make_unique<Schema>(schemaPath_, file);
    }
    return *schema_;
}

std::string XmlRequestValidator::BuiltInNote() const {
    return std::string("Schema: ") + BuiltInQbxmlSchema::Name + ", as " + schemaPath_ + " is missing";
}

bool XmlRequestValidator::Validate(std::string sInXML, std::string& sResults) {
    const std::string text = Prepare(std::move(sInXML));
    try {
        const Schema& schema = CurrentSchema();
        const std::optional<ParseError> error = FirstErrorOf(schema.Get(), text);
        sResults = error ? ReportOf(text, *error) + (schema.BuiltIn() ? CrLf + BuiltInNote() : std::string())
                         : std::string();
        return !error;
    } catch (const ValidationFailure& failure) {
        sResults = "Unable To validate: " + std::to_string(failure.number) + " (" + failure.source + ") " +
                   failure.description;
        return false;
    }
}

}  // namespace tarn
