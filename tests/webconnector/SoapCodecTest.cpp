#include <gtest/gtest.h>

#include <string>

#include "webconnector/SoapCodec.h"

namespace tarn {
namespace {

std::string Envelope(const std::string& body) {
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
           "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
           body + "</soap:Body></soap:Envelope>";
}

std::string Repeated(const std::string& piece, size_t times) {
    std::string text;
    for (size_t i = 0; i < times; ++i) text += piece;
    return text;
}

std::string AttributeFlood(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; ++i) text.append("a").append(std::to_string(i)).append("=\"\" ");
    return text;
}

TEST(SoapCodecTest, ACallAsTheWebConnectorSendsItGivesItsMethodAndParameters) {
    const SoapCall call = SoapCodec::ParseCall(Envelope(
        "<sendRequestXML xmlns=\"http://developer.intuit.com/\"><ticket>abc</ticket>"
        "<strHCPResponse>&lt;?xml version=\"1.0\" ?&gt;\r\n&lt;QBXML&gt;&#13;\n&#233;\xE2\x82\xAC</strHCPResponse>"
        "<strCompanyFileName>C:\\Books\\Acme.QBW</strCompanyFileName><qbXMLCountry>US</qbXMLCountry>"
        "</sendRequestXML>"));
    EXPECT_EQ(call.Method, "sendRequestXML");
    ASSERT_EQ(call.Params.size(), 4u);
    EXPECT_EQ(call.Param("ticket"), "abc");
    // A literal CR LF reads as LF; an escaped CR stays.
    EXPECT_EQ(call.Param("strHCPResponse"), "<?xml version=\"1.0\" ?>\n<QBXML>\r\n\xC3\xA9\xE2\x82\xAC");
    EXPECT_EQ(call.Param("strCompanyFileName"), "C:\\Books\\Acme.QBW");
    EXPECT_EQ(call.Param("missing"), "");
}

TEST(SoapCodecTest, MalformedOrUnsafeMessagesAreFaultsOfTheClient) {
    const std::string call = "<authenticate xmlns=\"http://developer.intuit.com/\"><strUserName>u</strUserName></authenticate>";
    const struct {
        const char* what;
        std::string body;
    } cases[] = {
        {"not XML", "hello"},
        {"cut short", Envelope(call).substr(0, 80)},
        {"no envelope", call},
        {"SOAP 1.2 is not what the Web Connector speaks",
         "<e:Envelope xmlns:e=\"http://www.w3.org/2003/05/soap-envelope\"><e:Body>" + call + "</e:Body></e:Envelope>"},
        {"empty body", Envelope("")},
        {"two calls", Envelope(call + call)},
        {"another namespace", Envelope("<authenticate xmlns=\"urn:other\"/>")},
        {"no namespace", Envelope("<authenticate/>")},
        {"markup inside a parameter", Envelope("<authenticate xmlns=\"http://developer.intuit.com/\"><strUserName><b/></strUserName></authenticate>")},
        {"internal entities (expansion attack)",
         "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<authenticate xmlns=\"http://developer.intuit.com/\"><strUserName>&b;</strUserName></authenticate>"
         "</soap:Body></soap:Envelope>"},
        {"external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE e [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
         "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
         "<authenticate xmlns=\"http://developer.intuit.com/\"><strUserName>&x;</strUserName></authenticate>"
         "</soap:Body></soap:Envelope>"},
        {"a flood of empty parameters (a tree of millions of nodes)",
         Envelope("<authenticate xmlns=\"http://developer.intuit.com/\">" + Repeated("<p/>", 300) + "</authenticate>")},
        {"a flood of attributes", Envelope("<authenticate xmlns=\"http://developer.intuit.com/\"><u " +
                                           AttributeFlood(300) + "/></authenticate>")},
    };
    for (const auto& c : cases) {
        try {
            SoapCodec::ParseCall(c.body);
            ADD_FAILURE() << c.what << ": parsed";
        } catch (const SoapFault& fault) {
            EXPECT_EQ(fault.Code, "Client") << c.what;
            EXPECT_STRNE(fault.what(), "") << c.what;
        }
    }
}

// libxml2 stops at a text node of 10,000,000 bytes unless told otherwise and
// still hands back the tree it read: a 12 MB answer of QuickBooks came out cut.
TEST(SoapCodecTest, AParameterLongerThanTenMegabytesReadsBackWhole) {
    std::string response = "<?xml version=\"1.0\" ?>\n<QBXML><QBXMLMsgsRs><CustomerQueryRs statusCode=\"0\">\n";
    while (response.size() < 12'000'000)
        response.append("<CustomerRet><Name>Acme &amp; Sons ")
            .append(std::to_string(response.size()))
            .append("</Name><Phone>415-555-0100</Phone></CustomerRet>\n");
    response += "</CustomerQueryRs></QBXMLMsgsRs></QBXML>\n";
    const SoapCall sent{"receiveResponseXML", {{"ticket", "t"}, {"response", response}, {"hresult", ""}, {"message", ""}}};
    const SoapCall received = SoapCodec::ParseCall(SoapCodec::CallBody(sent));
    ASSERT_EQ(received.Params.size(), 4u);
    EXPECT_EQ(received.Param("response").size(), response.size());
    EXPECT_TRUE(received.Param("response") == response);
}

TEST(SoapCodecTest, ResultsReadBackAsTheyWereWritten) {
    const std::string request = "<?xml version=\"1.0\"?>\r\n<QBXML a=\"1\">&amp; \xC3\xA9</QBXML>";
    EXPECT_EQ(SoapCodec::ParseResult(SoapCodec::StringResult("sendRequestXML", request)),
              std::vector<std::string>{request});
    EXPECT_EQ(SoapCodec::ParseResult(SoapCodec::StringResult("getLastError", "")), std::vector<std::string>{""});
    EXPECT_EQ(SoapCodec::ParseResult(SoapCodec::IntResult("receiveResponseXML", -1)), std::vector<std::string>{"-1"});
    const std::vector<std::string> login{"0123456789abcdef0123456789abcdef", "C:\\Books\\A&B.QBW"};
    EXPECT_EQ(SoapCodec::ParseResult(SoapCodec::ArrayResult("authenticate", login)), login);
}

TEST(SoapCodecTest, ACallWrittenByTheClientSideParsesOnTheServerSide) {
    const SoapCall sent{"receiveResponseXML",
                        {{"ticket", "t"}, {"response", "<QBXML>\r\n<X>&lt;\"</X>\r\n</QBXML>"}, {"hresult", ""}}};
    const SoapCall received = SoapCodec::ParseCall(SoapCodec::CallBody(sent));
    EXPECT_EQ(received.Method, sent.Method);
    EXPECT_EQ(received.Params, sent.Params);
}

TEST(SoapCodecTest, AFaultReadsBackAsAFaultWithItsText) {
    try {
        SoapCodec::ParseResult(SoapCodec::Fault(SoapFault("Client", "Unknown method <x>")));
        ADD_FAILURE() << "no fault";
    } catch (const SoapFault& fault) {
        EXPECT_EQ(fault.Code, "soap:Client");
        EXPECT_STREQ(fault.what(), "Unknown method <x>");
    }
}

}  // namespace
}  // namespace tarn
