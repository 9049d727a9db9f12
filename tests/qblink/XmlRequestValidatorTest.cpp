#include "qblink/XmlRequestValidator.h"

#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "qblink/RequestProcessorFactory.h"
#include "qblink/qbxml.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

namespace fs = std::filesystem;

const std::string SchemaFolder = std::string(TARN_SOURCE_DIR) + "/tests/qblink/schema";
const std::string Declaration = "<?xml version='1.0' ?>";

std::string Joined(const std::vector<std::string>& lines, const std::string& end = "\r\n") {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += (i ? end : "") + lines[i];
    }
    return text;
}

// A customer-add request whose fourth line (the fifth once the declaration is
// put in front) is `customerLine`.
std::string CustomerAdd(const std::string& customerLine, const std::string& end = "\r\n") {
    return Joined({"<QBXML>", "<QBXMLMsgsRq onError=\"stopOnError\">", "<CustomerAddRq requestID=\"1\">",
                   customerLine, "</CustomerAddRq>", "</QBXMLMsgsRq>", "</QBXML>"},
                  end);
}

class XmlRequestValidatorTest : public ::testing::Test {
protected:
    bool Validate(const std::string& request) { return validator.Validate(request, results); }

    XmlRequestValidator validator{SchemaFolder};
    std::string results = "not set";
};

TEST_F(XmlRequestValidatorTest, ValidRequestGivesTrueAndNothing) {
    const std::string requests[] = {
        CustomerAdd("<CustomerAdd><Name>Acme Ltd</Name></CustomerAdd>"),
        "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"3.0\"?>\r\n" +
            CustomerAdd("<CustomerAdd><Name>Acme</Name><CompanyName>Acme</CompanyName></CustomerAdd>"),
        // Field marks as line ends, and bytes above 127 in a text without an
        // encoding declaration (Windows-1252, undefined bytes included).
        CustomerAdd("<CustomerAdd><Name>Caf\xE9 \x80 \x81\x8D\x8F\x90\x9D</Name></CustomerAdd>", "\xFE"),
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + CustomerAdd("<CustomerAdd><Name>Caf\xC3\xA9</Name></CustomerAdd>"),
    };
    for (const std::string& request : requests) {
        EXPECT_TRUE(Validate(request)) << results;
        EXPECT_EQ(results, "");
    }
}

TEST_F(XmlRequestValidatorTest, ReportDescribesTheFirstError) {
    EXPECT_FALSE(Validate(CustomerAdd("<CustomerAdd><Nam>Acme</Nam></CustomerAdd>")));
    // Line 5 starts after 22+2, 7+2, 35+2 and 29+2 characters; the parser
    // points at the end of the unexpected start tag.
    EXPECT_EQ(results,
              "Reason: Element 'Nam': This element is not expected. Expected is ( Name ).\r\n"
              "scrText: <CustomerAdd><Nam>Acme</Nam></CustomerAdd>\r\n"
              "LinePos: 18\r\n"
              "Line: 5\r\n"
              "FilePos: 119\r\n"
              "erAdd><Nam>Acme</Nam></CustomerAdd>");
}

TEST_F(XmlRequestValidatorTest, ExcerptStartsTenCharactersBeforeTheColumn) {
    const std::string longTail(150, 'x');
    const struct {
        std::string line;
        const char* linePos;
        std::string excerpt;
    } cases[] = {
        // Up to column 11 the excerpt starts at the line's first character.
        {"<Wrong>x</Wrong>", "LinePos: 7", "<Wrong>x</Wrong>"},
        {"<Wrong_12>x</Wrong_12>", "LinePos: 10", "<Wrong_12>x</Wrong_12>"},
        {"<Wrong_123>x</Wrong_123>", "LinePos: 11", "<Wrong_123>x</Wrong_123>"},
        {"<Wrong_1234>x</Wrong_1234>", "LinePos: 12", "Wrong_1234>x</Wrong_1234>"},
        // Column 25: the characters from column 15 on, at most 100.
        {"<CustomerAdd><Wrong_name>" + longTail + "</Wrong_name></CustomerAdd>", "LinePos: 25",
         ("Wrong_name>" + longTail).substr(0, 100)},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Validate(CustomerAdd(c.line)));
        EXPECT_NE(results.find(std::string("\r\n") + c.linePos + "\r\n"), std::string::npos) << results;
        EXPECT_EQ(results.substr(results.rfind("\r\n") + 2), c.excerpt);
    }
}

TEST_F(XmlRequestValidatorTest, MalformedTextIsReportedInTheParsersWords) {
    EXPECT_FALSE(Validate(CustomerAdd("<CustomerAdd><Name>Acme</Nme></CustomerAdd>")));
    EXPECT_EQ(results.rfind("Reason: Opening and ending tag mismatch: Name line 5 and Nme\r\n", 0), 0u) << results;
    EXPECT_NE(results.find("\r\nLine: 5\r\n"), std::string::npos);
}

TEST_F(XmlRequestValidatorTest, UpperCaseDeclarationGetsASecondOneInFront) {
    EXPECT_EQ(XmlRequestValidator::Prepare("<?XML version=\"1.0\"?><QBXML/>"),
              Declaration + "\r\n<?XML version=\"1.0\"?><QBXML/>");
    EXPECT_FALSE(Validate("<?XML version=\"1.0\"?>\r\n<QBXML/>"));
    EXPECT_NE(results.find("\r\nLine: 2\r\n"), std::string::npos) << results;
}

TEST(XmlRequestValidatorPrepare, VersionInstructionsOfQbxml30GoInAnyCase) {
    const struct {
        std::string text;
        std::string prepared;
    } cases[] = {
        {"<?QBXML VERSION=\"3.0\"?><QBXML/>", "<QBXML/>"},
        {"<?QBXML VERSION='3.0'?><QBXML/>", "<QBXML/>"},
        {"<?QbXml Version=\"3.0\" ?><QBXML/>", "<QBXML/>"},
        {"<?qbxml version='3.0' ?><QBXML/><?qbxml version='3.0' ?>", "<QBXML/>"},
        {"<?qbxml version=\"4.0\"?><QBXML/>", "<?qbxml version=\"4.0\"?><QBXML/>"},
        {"<?qbxml  version=\"3.0\"?><QBXML/>", "<?qbxml  version=\"3.0\"?><QBXML/>"},
        {"<QBXML>\xFE<A/>\xFE</QBXML>", "<QBXML>\r\n<A/>\r\n</QBXML>"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(XmlRequestValidator::Prepare(c.text), Declaration + "\r\n" + c.prepared) << c.text;
    }
    EXPECT_EQ(XmlRequestValidator::Prepare("<?xml version=\"1.0\"?><?QBXML version=\"3.0\"?><QBXML/>"),
              "<?xml version=\"1.0\"?><QBXML/>");
}

TEST_F(XmlRequestValidatorTest, TheReportNamesTheParsersLineWhateverTheLinesEndWith) {
    const std::string customer = "<CustomerAdd><Nam>Acme</Nam></CustomerAdd>";
    const auto report = [&](const std::string& filePos) {
        return "Reason: Element 'Nam': This element is not expected. Expected is ( Name ).\r\n"
               "scrText: " + customer + "\r\n"
               "LinePos: 18\r\nLine: 5\r\nFilePos: " + filePos + "\r\n"
               "erAdd><Nam>Acme</Nam></CustomerAdd>";
    };
    const struct {
        const char* name;
        std::string request;
        std::string filePos;
    } cases[] = {
        // Line 5 starts after the declaration put in front (22 + 2) and
        // three lines of 7, 35 and 29 characters and their line ends.
        {"CR LF", CustomerAdd(customer), "119"},
        {"LF, as MultiValue items on Linux", CustomerAdd(customer, "\n") + "\n", "116"},
        {"LF after the first CR LF", "<QBXML>\r\n" + CustomerAdd(customer, "\n").substr(8), "117"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(Validate(c.request)) << c.name;
        EXPECT_EQ(results, report(c.filePos)) << c.name;
    }
}

TEST_F(XmlRequestValidatorTest, ExternalEntitiesAreNotRead) {
    test::ScratchFolder scratch;
    const std::string secret = scratch.Write("secret.txt", "<Name>TOPSECRET</Name>");
    EXPECT_FALSE(Validate("<!DOCTYPE QBXML [<!ENTITY e SYSTEM \"file://" + secret + "\">]>\r\n" +
                          CustomerAdd("<CustomerAdd>&e;</CustomerAdd>")));
    EXPECT_EQ(results.find("TOPSECRET"), std::string::npos) << results;
}

// A schema folder of its own, so a test can change or remove the schema.
class XmlRequestValidatorSchemaTest : public ::testing::Test {
protected:
    XmlRequestValidatorSchemaTest() {
        fs::copy_file(fs::path(SchemaFolder) / XmlRequestValidator::SchemaFileName, schema,
                      fs::copy_options::overwrite_existing);
    }

    void ReplaceSchema(const std::string& from, const std::string& to) {
        std::ifstream in(schema);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        text.replace(text.find(from), from.size(), to);
        const fs::path next = folder / "next.xsd";
        std::ofstream(next) << text;
        fs::rename(next, schema);
    }

    // Tests run in parallel processes: each needs a folder of its own.
    test::ScratchFolder scratch;
    const fs::path folder = scratch.Path();
    const fs::path schema = folder / XmlRequestValidator::SchemaFileName;
    XmlRequestValidator validator{folder.string()};
    const std::string request = CustomerAdd("<CustomerAdd><Name>Acme</Name><CompanyName>A</CompanyName></CustomerAdd>");
    std::string results;
};

TEST_F(XmlRequestValidatorSchemaTest, ChangedSchemaIsReadAgain) {
    EXPECT_TRUE(validator.Validate(request, results));
    ReplaceSchema("\"CompanyName\"", "\"CompanyTitle\"");
    EXPECT_FALSE(validator.Validate(request, results));
    EXPECT_NE(results.find("Element 'CompanyName'"), std::string::npos) << results;
}

TEST_F(XmlRequestValidatorSchemaTest, MissingOrBrokenSchemaCannotValidate) {
    EXPECT_TRUE(validator.Validate(request, results));
    fs::remove(schema);
    EXPECT_FALSE(validator.Validate(request, results));
    EXPECT_EQ(results, "Unable To validate: 2 (XMLValidate) Cannot read the schema " + schema.string() +
                           ": No such file or directory");

    std::ofstream(schema) << "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element/></xs:schema>";
    EXPECT_FALSE(validator.Validate(request, results));
    EXPECT_EQ(results.rfind("Unable To validate: ", 0), 0u);
    EXPECT_NE(results.find("(libxml2) The schema " + schema.string() + " is not valid: "), std::string::npos)
        << results;
}

TEST_F(XmlRequestValidatorSchemaTest, WithoutTheSdkSchemaTheBuiltInOneNamesTheElementAtFault) {
    fs::remove(schema);
    XmlRequestValidator fallback{folder.string(), XmlRequestValidator::Fallback::BuiltIn};
    EXPECT_TRUE(fallback.Validate(request, results)) << results;
    EXPECT_EQ(results, "");
    const std::string misspelt = CustomerAdd("<CustomerAdd><Nmae>Acme</Nmae></CustomerAdd>");
    EXPECT_FALSE(fallback.Validate(misspelt, results));
    EXPECT_EQ(results.rfind("Reason: Element 'Nmae': This element is not expected. Expected is ( Name ).\r\n", 0), 0u)
        << results;
    EXPECT_NE(results.find("\r\nLine: 5\r\n"), std::string::npos) << results;
    const std::string note = "\r\nSchema: the gateway's built-in qbXML schema (the QuickBooks stand-in's), as " +
                             schema.string() + " is missing";
    EXPECT_EQ(results.substr(results.size() - std::min(results.size(), note.size())), note) << results;

    // The SDK's schema, once in place, is used instead, with the report as before.
    fs::copy_file(fs::path(SchemaFolder) / XmlRequestValidator::SchemaFileName, schema);
    EXPECT_FALSE(fallback.Validate(misspelt, results));
    EXPECT_EQ(results.find("Schema: "), std::string::npos) << results;
    EXPECT_EQ(results.substr(results.rfind("\r\n") + 2), "rAdd><Nmae>Acme</Nmae></CustomerAdd>");

    // A schema file that cannot be read is not passed over for the built-in one.
    fs::remove(schema);
    fs::create_directory(schema);
    EXPECT_FALSE(fallback.Validate(misspelt, results));
    EXPECT_EQ(results.rfind("Unable To validate: ", 0), 0u) << results;
}

TEST_F(XmlRequestValidatorSchemaTest, SessionObjectLooksInItsApplicationFolder) {
    RequestProcessorFactory noBackEnds;
    qbxml session{noBackEnds};
    session.SetApplicationFolder(folder.string() + "/");
    EXPECT_TRUE(session.XMLValidate(request, results)) << results;
    ReplaceSchema("\"CompanyName\"", "\"CompanyTitle\"");
    EXPECT_FALSE(session.XMLValidate(request, results));
    EXPECT_EQ(results.find("Schema: "), std::string::npos) << results;
    // Without the file there, the built-in schema answers and is named.
    session.SetApplicationFolder((folder / "elsewhere").string());
    EXPECT_TRUE(session.XMLValidate(request, results)) << results;
    EXPECT_FALSE(session.XMLValidate(CustomerAdd("<CustomerAdd><Nam>Acme</Nam></CustomerAdd>"), results));
    EXPECT_NE(results.find("built-in qbXML schema (the QuickBooks stand-in's), as " +
                           (folder / "elsewhere" / XmlRequestValidator::SchemaFileName).string() + " is missing"),
              std::string::npos)
        << results;
}

}  // namespace
}  // namespace tarn
