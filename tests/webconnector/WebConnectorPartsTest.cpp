#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/ScratchFolder.h"
#include "util/IniFile.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/RandomToken.h"
#include "platform/EventLoop.h"
#include "webconnector/WebConnectorAdmin.h"
#include "webconnector/QwcAddress.h"
#include "webconnector/TestCertificate.h"

#include <filesystem>
#include "webconnector/WebConnectorProcessor.h"
#include "webconnector/WebConnectorSettings.h"
#include "webconnector/WebConnectorText.h"
#include "webconnector/SupportPage.h"
#include "platform/ProgramVersion.h"

#include <libxml/parser.h>

namespace tarn {
namespace {

TEST(WebConnectorTextTest, RequestsGoOutAsUtf8AndAnswersComeBackAsTheStandInWritesThem) {
    EXPECT_EQ(WebConnectorText::Outgoing("<N>Caf\xE9 \x80</N>\r\n"), "<N>Caf\xC3\xA9 \xE2\x82\xAC</N>\r\n");
    const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><N>\xC3\xA9</N>";
    EXPECT_EQ(WebConnectorText::Outgoing(declared), declared);
    // LF alone becomes CR LF; a CR LF that survived stays one; a character
    // outside the code page becomes a reference.
    EXPECT_EQ(WebConnectorText::Incoming("<A>\n<B>\xC3\xA9\xE2\x82\xAC\xE2\x84\x96</B>\r\n</A>\n"),
              "<A>\r\n<B>\xE9\x80&#8470;</B>\r\n</A>\r\n");
}

TEST(WebConnectorTextTest, HResultTextsAsTheWebConnectorWritesThem) {
    const struct {
        const char* text;
        uint32_t number;
    } cases[] = {{"0x80040400", 0x80040400}, {"0X8004041a", 0x8004041A}, {" -2147220480 ", 0x80040400},
                 {"2147500037", 0x80004005}, {"0x", 7}, {"oops", 7}, {"0x1FFFFFFFF", 7}, {"-99999999999", 7}};
    for (const auto& c : cases) EXPECT_EQ(WebConnectorText::HResultNumber(c.text, 7), c.number) << c.text;
}

TEST(PasswordHashTest, OnlyTheRightPasswordMatchesItsSaltedHash) {
    const std::string hash = PasswordHash::Make("correct horse");
    EXPECT_TRUE(hash.starts_with("$y$"));
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_NE(PasswordHash::Make("correct horse"), hash);  // a fresh salt each time
    EXPECT_TRUE(PasswordHash::Verify("correct horse", hash));
    for (const std::string wrong : {"correct hors", "correct horse ", "", "CORRECT HORSE"})
        EXPECT_FALSE(PasswordHash::Verify(wrong, hash)) << wrong;
    for (const std::string stored : {"", "plain", "$y$broken", "*"}) EXPECT_FALSE(PasswordHash::Verify("plain", stored));
}

TEST(RandomTokenTest, TicketsAndGuidsHaveTheirFormAndDoNotRepeat) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string ticket = RandomToken::Hex128();
        EXPECT_TRUE(std::regex_match(ticket, std::regex("[0-9a-f]{32}"))) << ticket;
        EXPECT_TRUE(seen.insert(ticket).second);
    }
    EXPECT_TRUE(std::regex_match(RandomToken::Guid(),
                                 std::regex("\\{[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}\\}")));
}

TEST(SupportPageTest, ThePageSaysWhatTheServiceIsAndWhetherQuickBooksIsConnectedAndTheWsdlListsTheWebConnectorsMethods) {
    for (const bool connected : {true, false}) {
        const std::string page = SupportPage::Html(connected);
        EXPECT_TRUE(page.starts_with("<!DOCTYPE html>"));
        for (const std::string& part : {std::string("Tarn Server"), "Version: " + ProgramVersion::Text(),
                                        std::string(connected ? "QuickBooks: connected now" : "QuickBooks: not connected now"),
                                        *SupportPage::DocumentationAddress() != '\0'
                                            ? std::string("href=\"") + SupportPage::DocumentationAddress() + "\""
                                            : std::string("/usr/share/doc/tarn-server/README.md")})
            EXPECT_NE(page.find(part), std::string::npos) << part;
    }
    // The methods and parameter names of the Web Connector's guide (its
    // callback descriptions), document/literal in http://developer.intuit.com/.
    const std::string wsdl = SupportPage::Wsdl("https://books.example.com:8443/qbwc");
    xmlDocPtr doc = xmlReadMemory(wsdl.data(), static_cast<int>(wsdl.size()), "wsdl.xml", nullptr, XML_PARSE_NONET);
    ASSERT_NE(doc, nullptr) << "not well-formed";
    xmlFreeDoc(doc);
    const struct {
        const char* method;
        std::vector<std::string> params;
        const char* result;
    } methods[] = {
        {"serverVersion", {}, "s:string"},
        {"clientVersion", {"strVersion"}, "s:string"},
        {"authenticate", {"strUserName", "strPassword"}, "tns:ArrayOfString"},
        {"sendRequestXML", {"ticket", "strHCPResponse", "strCompanyFileName", "qbXMLCountry", "qbXMLMajorVers", "qbXMLMinorVers"}, "s:string"},
        {"receiveResponseXML", {"ticket", "response", "hresult", "message"}, "s:int"},
        {"connectionError", {"ticket", "hresult", "message"}, "s:string"},
        {"getLastError", {"ticket"}, "s:string"},
        {"closeConnection", {"ticket"}, "s:string"},
    };
    for (const auto& m : methods) {
        const std::string method = m.method;
        size_t at = wsdl.find("<s:element name=\"" + method + "\">");
        ASSERT_NE(at, std::string::npos) << method;
        for (const std::string& param : m.params) {
            const size_t found = wsdl.find("name=\"" + param + "\"", at);
            EXPECT_LT(found, wsdl.find("</s:element>", wsdl.find("</s:sequence>", at))) << method << " " << param;
            at = found;
        }
        EXPECT_NE(wsdl.find("name=\"" + method + "Result\" type=\"" + m.result + "\""), std::string::npos) << method;
        EXPECT_NE(wsdl.find("soapAction=\"http://developer.intuit.com/" + method + "\""), std::string::npos) << method;
    }
    EXPECT_NE(wsdl.find("<soap:address location=\"https://books.example.com:8443/qbwc\"/>"), std::string::npos);
}

TEST(WebConnectorSettingsTest, ValuesOutOfBoundsKeepTheirDefaultsAndTheAddressGivesTheUrl) {
    test::ScratchFolder scratch;
    const std::string file = scratch.Write("trn.ini",
                                           "[webconnector]\r\nport=9443\r\nHoldSeconds=0\r\nWaitSeconds=ten\r\n"
                                           "ResponseSeconds=30\r\nPath=soap\r\nCertFile=%AppPath%\\cert.pem\r\n");
    const WebConnectorSettings settings = WebConnectorSettings::Load(file);
    EXPECT_EQ(settings.Port, 9443);
    EXPECT_EQ(settings.HoldSeconds, 20);
    EXPECT_EQ(settings.WaitSeconds, 120);
    EXPECT_EQ(settings.ResponseSeconds, 30);
    EXPECT_EQ(settings.Path, "/soap");
    EXPECT_TRUE(settings.CertFile.ends_with("/cert.pem"));
    EXPECT_EQ(settings.CertFile.find('%'), std::string::npos);
    EXPECT_EQ(WebConnectorSettings::Load(scratch / "missing.ini").Port, 8443);

    const struct {
        const char* address;
        bool tls;
        bool loopback;
        const char* url;
    } cases[] = {
        {"127.0.0.1", false, true, "http://localhost:8443/qbwc"},
        {"127.1.2.3", true, true, "https://localhost:8443/qbwc"},
        {"::1", false, true, "http://localhost:8443/qbwc"},
        {"192.168.1.20", true, false, "https://192.168.1.20:8443/qbwc"},
        {"fe80::1", true, false, "https://[fe80::1]:8443/qbwc"},
        {"0.0.0.0", false, false, "http://0.0.0.0:8443/qbwc"},
    };
    for (const auto& c : cases) {
        WebConnectorSettings s;
        s.Address = c.address;
        if (c.tls) s.CertFile = "cert.pem";
        EXPECT_EQ(s.IsLoopback(), c.loopback) << c.address;
        EXPECT_EQ(s.AppUrl(), c.url) << c.address;
    }
    WebConnectorSettings named;
    named.PublicURL = "https://books.example.com/qbwc";
    EXPECT_EQ(named.AppUrl(), "https://books.example.com/qbwc");
}

TEST(WebConnectorAdminTest, SetPasswordStoresOnlyAHashThatTheLogInAccepts) {
    test::ScratchFolder scratch;
    const std::string file = scratch.Write("trn.ini", "[General]\r\nHistory=0\r\n");
    std::istringstream in("pass word\r\nignored\n");
    std::ostringstream out, err;
    ASSERT_EQ(WebConnectorAdmin::SetPassword(file, in, false, out, err), 0) << err.str();
    const std::string stored = scratch.Read("trn.ini");
    EXPECT_EQ(stored.find("pass word"), std::string::npos);
    EXPECT_EQ(out.str().find("pass word"), std::string::npos);
    EXPECT_NE(stored.find("[General]\r\nHistory=0\r\n"), std::string::npos);
    const WebConnectorSettings settings = WebConnectorSettings::Load(file);
    EXPECT_EQ(settings.UserName, "tarn");
    EXPECT_TRUE(PasswordHash::Verify("pass word", settings.PasswordHash));

    std::istringstream empty("\n");
    EXPECT_EQ(WebConnectorAdmin::SetPassword(file, empty, false, out, err), 1);
    EXPECT_EQ(WebConnectorSettings::Load(file).PasswordHash, settings.PasswordHash);
}

// A machine named books.example.com at 10.0.0.5 (and 192.168.7.7), as a
// test's name lookups give it.
QwcAddress::Lookup Machine(const std::string& name = "books.example.com") {
    QwcAddress::Lookup lookup;
    lookup.FullyQualifiedName = [name] { return name; };
    lookup.Addresses = [](const std::string& host) {
        return host == "books.example.com" ? std::vector<std::string>{"10.0.0.5"} : std::vector<std::string>{};
    };
    lookup.LocalAddresses = [] { return std::vector<std::string>{"127.0.0.1", "10.0.0.5", "192.168.7.7", "::1"}; };
    return lookup;
}

TEST(WebConnectorAdminTest, TheQwcFileKeepsItsIdentifiersFromOneWritingToTheNext) {
    test::ScratchFolder scratch;
    const std::string file =
        scratch.Write("acme.ini", "[WebConnector]\r\nAddress=10.0.0.5\r\nCertFile=c.pem\r\nKeyFile=k.pem\r\n");
    std::ostringstream out, err;
    ASSERT_EQ(WebConnectorAdmin::WriteQwc(file, scratch / "a.qwc", out, err, Machine()), 0) << err.str();
    ASSERT_EQ(WebConnectorAdmin::WriteQwc(file, scratch / "b.qwc", out, err, Machine()), 0);
    const std::string qwc = scratch.Read("a.qwc");
    EXPECT_EQ(qwc, scratch.Read("b.qwc"));
    const WebConnectorSettings settings = WebConnectorSettings::Load(file);
    EXPECT_EQ(qwc, WebConnectorAdmin::QwcText("Tarn Server (acme)", "https://books.example.com:8443/qbwc", "tarn",
                                              settings.OwnerID, settings.FileID));
    // The elements of the Web Connector guide's .QWC file: the application
    // named after this gateway, AppUniqueName (QBWC 2.0: it replaces its own
    // application instead of cloning it), AppSupport on AppURL's host.
    for (const std::string part :
         {"<AppName>Tarn Server (acme)</AppName>", "<AppUniqueName>Tarn Server (acme) {",
          "<AppURL>https://books.example.com:8443/qbwc</AppURL>", "<AppSupport>https://books.example.com:8443/qbwc</AppSupport>",
          "<QBType>QBFS</QBType>", "<IsReadOnly>false</IsReadOnly>", "<RunEveryNMinutes>1</RunEveryNMinutes>", "<OwnerID>{",
          "<FileID>{"})
        EXPECT_NE(qwc.find(part), std::string::npos) << part;
    EXPECT_NE(settings.OwnerID, settings.FileID);
    EXPECT_NE(err.str().find("no password is set yet"), std::string::npos);
    EXPECT_NE(err.str().find("the certificate c.pem could not be checked"), std::string::npos) << err.str();
}

TEST(WebConnectorAdminTest, TheQwcAddressIsAHostNameOrNoFileIsWritten) {
    const struct {
        const char* settings;
        std::string machine;
        const char* url;  // "" refused
        const char* says;
    } cases[] = {
        {"Address=10.0.0.5\r\n", "books.example.com", "https://books.example.com:8443/qbwc", ""},
        {"Address=0.0.0.0\r\n", "books.example.com", "https://books.example.com:8443/qbwc", ""},
        {"Address=192.168.7.7\r\n", "books.example.com", "", "this machine's name books.example.com does not resolve to it"},
        {"Address=10.0.0.5\r\n", "books", "", "set [WebConnector] PublicURL to the address the Windows PC calls"},
        {"Address=10.0.0.5\r\n", "", "", "refuses an IP address in a .QWC file (QBWC1001, QBWC1002)"},
        {"Address=127.0.0.1\r\n", "", "https://localhost:8443/qbwc", ""},
        {"Address=0.0.0.0\r\nPublicURL=https://qb.example.org/qbwc\r\n", "", "https://qb.example.org/qbwc", ""},
        {"Address=0.0.0.0\r\nPublicURL=https://192.168.10.5:8443/qbwc\r\n", "books.example.com", "",
         "PublicURL names the IP address 192.168.10.5"},
        {"Address=::\r\nPublicURL=https://[fd00::5]:8443/qbwc\r\n", "", "", "PublicURL names the IP address fd00::5"},
    };
    for (const auto& c : cases) {
        test::ScratchFolder scratch;
        const std::string file =
            scratch.Write("trn.ini", std::string("[WebConnector]\r\nCertFile=c.pem\r\nKeyFile=k.pem\r\n") + c.settings);
        std::ostringstream out, err;
        const int status = WebConnectorAdmin::WriteQwc(file, scratch / "t.qwc", out, err, Machine(c.machine));
        if (std::string(c.url).empty()) {
            EXPECT_EQ(status, 1) << c.settings;
            EXPECT_NE(err.str().find(c.says), std::string::npos) << err.str();
            EXPECT_FALSE(std::filesystem::exists(scratch / "t.qwc"));
        } else {
            EXPECT_EQ(status, 0) << c.settings << err.str();
            EXPECT_NE(scratch.Read("t.qwc").find(std::string("<AppURL>") + c.url + "</AppURL>"), std::string::npos)
                << c.settings;
        }
    }
}

TEST(WebConnectorAdminTest, TheApplicationIsNamedAfterTheGatewaysSettingsAndACertificateForAnotherNameIsWarnedOf) {
    WebConnectorSettings named;
    named.AppName = "Books of Acme";
    EXPECT_EQ(WebConnectorAdmin::AppName(named, "/etc/tarn/acme.ini"), "Books of Acme");
    EXPECT_EQ(WebConnectorAdmin::AppName({}, "/etc/tarn/acme.ini"), "Tarn Server (acme)");
    EXPECT_EQ(WebConnectorAdmin::AppName({}, "/srv/beta/trn.ini"), "Tarn Server (beta)");

    test::ScratchFolder scratch;
    ASSERT_TRUE(test::MakeTestCertificate(scratch));  // names localhost
    const std::string cert = scratch / "cert.pem";
    const std::string key = scratch / "key.pem";
    for (const auto& [publicUrl, warned] : {std::pair{"https://localhost:8443/qbwc", false},
                                            std::pair{"https://books.example.com:8443/qbwc", true}}) {
        const std::string file = scratch.Write("trn.ini", "[WebConnector]\r\nAddress=0.0.0.0\r\nCertFile=" + cert +
                                                              "\r\nKeyFile=" + key + "\r\nPublicURL=" + publicUrl + "\r\n");
        std::ostringstream out, err;
        ASSERT_EQ(WebConnectorAdmin::WriteQwc(file, scratch / "t.qwc", out, err, Machine()), 0) << err.str();
        EXPECT_EQ(err.str().find("does not name") != std::string::npos, warned) << err.str();
    }
}

TEST(WebConnectorProcessorCreateTest, AnEndpointThatCannotBeSafeOrCannotListenIsRefusedWithWhatToChange) {
    test::ScratchFolder scratch;
    EventLoop loop;
    const struct {
        const char* settings;
        const char* says;
    } cases[] = {
        {"Address=0.0.0.0\r\n", "would listen on 0.0.0.0 without a certificate: set [WebConnector] CertFile and KeyFile"},
        {"Address=192.168.1.20\r\n", "without a certificate"},
        {"Port=0\r\nCertFile=/nonexistent/cert.pem\r\nKeyFile=/nonexistent/key.pem\r\n", "cannot read [WebConnector] CertFile"},
        {"Address=books.example.com\r\nCertFile=c\r\nKeyFile=k\r\n", "cannot read"},
        {"Address=not-an-address\r\nPort=0\r\n", "would listen on not-an-address without a certificate"},
    };
    for (const auto& c : cases) {
        const std::string file = scratch.Write("trn.ini", std::string("[WebConnector]\r\n") + c.settings);
        try {
            WebConnectorProcessor::Create(loop, file);
            ADD_FAILURE() << c.settings;
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(c.says), std::string::npos) << error.what();
        }
    }
    const std::string file = scratch.Write("trn.ini", "[WebConnector]\r\nPort=0\r\n");
    std::vector<std::string> status;
    auto listening = WebConnectorProcessor::Create(loop, file, [&](const std::string& line) { status.push_back(line); });
    ASSERT_EQ(status.size(), 1u);
    EXPECT_EQ(status[0], "Web Connector endpoint listening on http://localhost:" + std::to_string(listening->Port()) + "/qbwc");
    const std::string busy = scratch.Write("busy.ini", "[WebConnector]\r\nPort=" + std::to_string(listening->Port()) + "\r\n");
    EXPECT_THROW(WebConnectorProcessor::Create(loop, busy), std::runtime_error);
}

}  // namespace
}  // namespace tarn
