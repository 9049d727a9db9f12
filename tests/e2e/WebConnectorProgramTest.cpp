#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <optional>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"
#include "support/WebConnectorGateway.h"
#include "util/Windows1252.h"
#include "webconnector/PasswordHash.h"
#include "webconnector/SoapCodec.h"
#include "webconnector/TestCertificate.h"

namespace tarn::test {
namespace {

using namespace std::chrono_literals;

// A name with Windows-1252 bytes: e acute and the euro sign.
const std::string kCustomer = "Caf\xE9 \x80 Ltd";
const std::string kAdd = Request("<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>" + kCustomer +
                                 "</Name><Phone>415-555-0100</Phone></CustomerAdd></CustomerAddRq>");
const std::string kQuery =
    Request("<CustomerQueryRq requestID=\"2\"><FullName>" + kCustomer + "</FullName></CustomerQueryRq>");

// Identifiers and stamps made from the clock differ between two runs.
std::string Masked(const std::string& reply) {
    static const std::regex stamps("[0-9A-F]+-[0-9]{9,}|[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9:]{8}[-+][0-9:]{5}|"
                                   "<EditSequence>[0-9]+</EditSequence>|^[0-9]+");
    return std::regex_replace(reply, stamps, "#");
}

TEST(WebConnectorProgramTest, TheFullChainAnswersEveryTransportAsTheStandInBackEndDoesDirectly) {
    std::vector<std::string> direct;
    {
        Gateway gateway("simulator");
        direct.push_back(SocketRequest(gateway.socketPort, kAdd));
        direct.push_back(SocketRequest(gateway.socketPort, kQuery));
        direct.push_back(gateway.FolderRequest("query", kQuery));
    }
    Gateway gateway("webconnector");
    std::vector<std::string> chained;
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        connector = gateway.ConnectWhenWaiting();
    });
    chained.push_back(SocketRequest(gateway.socketPort, kAdd));
    scheduled.join();
    chained.push_back(SocketRequest(gateway.socketPort, kQuery));
    chained.push_back(gateway.FolderRequest("query", kQuery));
    ASSERT_EQ(chained.size(), direct.size());
    for (size_t i = 0; i < direct.size(); ++i) {
        EXPECT_NE(direct[i].find(kCustomer), std::string::npos) << direct[i];
        EXPECT_EQ(Masked(chained[i]), Masked(direct[i])) << i;
    }
    EXPECT_NE(gateway.process->Out().find("Session begun with " + gateway.company), std::string::npos)
        << gateway.process->Out();
    for (const std::string& line : {"Web Connector endpoint listening on http://localhost:" + std::to_string(gateway.endpointPort) + "/qbwc",
                                   "Web Connector connected: QuickBooks Enterprise Solutions 23.0 with " + gateway.company})
        EXPECT_NE(gateway.process->Out().find(line), std::string::npos) << line;
    // One run served all three, kept alive between them.
    EXPECT_EQ(connector->Out().find("Run began"), connector->Out().rfind("Run began")) << connector->Out();
}

TEST(WebConnectorProgramTest, HttpsWithACertificateMadeHere) {
    ScratchFolder certificates;
    ASSERT_TRUE(MakeTestCertificate(certificates));
    Gateway gateway("webconnector", "CertFile=" + (certificates / "cert.pem") + "\r\nKeyFile=" + (certificates / "key.pem") + "\r\n");
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        connector = gateway.ConnectWhenWaiting({"--cacert", certificates / "cert.pem"}, "https");
    });
    const std::string reply = SocketRequest(gateway.socketPort, "QUICKBOOKSINFO");
    scheduled.join();
    EXPECT_NE(reply.find("<ProductName>QuickBooks Enterprise Solutions 23.0</ProductName>"), std::string::npos) << reply;
    EXPECT_NE(reply.find("<QBFileName>" + gateway.company + "</QBFileName>"), std::string::npos) << reply;
}

TEST(WebConnectorProgramTest, AWrongPasswordIsRefusedAndNothingRuns) {
    Gateway gateway("webconnector");
    gateway.env.scratch.Write("wrong", "guess\n");
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        connector = gateway.ConnectWhenWaiting({"--password-file", gateway.env.scratch / "wrong"});
        connector->Wait(30s);
    });
    const std::string reply = SocketRequest(gateway.socketPort, kAdd);
    scheduled.join();
    EXPECT_EQ(connector->Wait(), 2);
    EXPECT_NE(connector->Err().find("refused the user name or password"), std::string::npos) << connector->Err();
    EXPECT_EQ(connector->Out().find("Run began"), std::string::npos);
    EXPECT_TRUE(reply.starts_with("ERROR: 1046")) << reply;
    EXPECT_NE(gateway.process->Out().find("Web Connector log-in refused for user \"tarn\""), std::string::npos)
        << gateway.process->Out();
}

TEST(WebConnectorProgramTest, AConnectionErrorFailsTheRequestWithTheTextsOfQuickBooksNotRunning) {
    Gateway gateway("webconnector");
    std::filesystem::remove(gateway.company);  // QuickBooks cannot open it
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        connector = gateway.ConnectWhenWaiting();
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = SocketRequest(gateway.socketPort, kAdd);
    scheduled.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);  // not the whole WaitSeconds
    EXPECT_TRUE(reply.starts_with("ERROR: 1046")) << reply;
    EXPECT_EQ(connector->Wait(), 1);
    EXPECT_NE(connector->Out().find("connectionError: done"), std::string::npos) << connector->Out();
    // The status line may reach the output a moment after the reply.
    EXPECT_TRUE(gateway.process->WaitFor([&] {
        return gateway.process->Out().find("Web Connector could not reach QuickBooks: 0x80040403") != std::string::npos;
    })) << gateway.process->Out();
}

TEST(WebConnectorProgramTest, QuickBooksRefusingARequestTakesTheValidationPathAndTheRunGoesOn) {
    Gateway gateway("webconnector");
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        connector = gateway.ConnectWhenWaiting();
    });
    // Phone before Name is out of order: QuickBooks cannot parse it.
    const std::string refused = SocketRequest(
        gateway.socketPort, Request("<CustomerAddRq><CustomerAdd><Phone>1</Phone><Name>X</Name></CustomerAdd></CustomerAddRq>"));
    scheduled.join();
    // The validation report of a request QuickBooks could not parse.
    EXPECT_TRUE(refused.starts_with("ERROR: 1024")) << refused.substr(0, 600);
    EXPECT_NE(refused.find("Reason: "), std::string::npos) << refused.substr(0, 600);
    EXPECT_TRUE(connector->WaitFor([&] { return connector->Out().find("Request 1 answered with 0x80040400") != std::string::npos; }))
        << connector->Out();
    EXPECT_NE(SocketRequest(gateway.socketPort, kAdd).find("statusCode=\"0\""), std::string::npos);
}

TEST(WebConnectorProgramTest, AWebConnectorThatVanishesMidRequestFailsItOnceAndTheNextRunServesTheNextRequest) {
    Gateway gateway("webconnector");
    std::unique_ptr<GatewayProcess> vanishing;
    std::thread scheduled([&] {
        vanishing = gateway.ConnectWhenWaiting({"--leave-after", "1"});
    });
    const std::string lost = SocketRequest(gateway.socketPort, kAdd);
    scheduled.join();
    EXPECT_EQ(vanishing->Wait(), 3);
    EXPECT_TRUE(lost.starts_with("ERROR: 1025")) << lost;
    EXPECT_NE(gateway.process->Out().find("did not answer the request within 3 seconds"), std::string::npos)
        << gateway.process->Out();

    std::unique_ptr<GatewayProcess> next = gateway.Connect();
    const std::string query = SocketRequest(gateway.socketPort, kQuery);
    // The lost CustomerAdd was never run, nor sent again.
    EXPECT_NE(query.find("statusCode=\"500\""), std::string::npos) << query;
    EXPECT_TRUE(next->WaitFor([&] { return next->Out().find("Request 1 answered\n") != std::string::npos; })) << next->Out();
    EXPECT_EQ(next->Out().find("Request 2"), std::string::npos) << next->Out();
}

// How often `part` occurs in `text`.
size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The customers of the company file by name, as tarn-qbsim lists them,
// once `connector` has ended its run (CLOSEQB: ends the session) and so has
// let go of the company file.
std::string Listed(Gateway& gateway, GatewayProcess& connector) {
    SocketRequest(gateway.socketPort, "CLOSEQB:");
    EXPECT_EQ(connector.Wait(30s), 0) << connector.Out();
    // The run ended the Web Connector's normal way.
    EXPECT_NE(connector.Out().find("closeConnection: OK"), std::string::npos) << connector.Out();
    GatewayProcess list(gateway.env, {"list", gateway.company}, std::string(TARN_BINARY_DIR) + "/tarn-qbsim");
    EXPECT_EQ(list.Wait(), 0) << list.Err();
    return list.Out();
}

TEST(WebConnectorProgramTest, AWebConnectorThatVanishesWithAnAddGivesItsClientTheRealAnswerOnTheNextRunAndItRunsOnce) {
    const struct {
        const char* leave;
        const char* left;    // what the vanishing one says
        const char* asked;   // what the next run did
        const char* beyond;  // what it did not do
        const char* status;  // the gateway's status line
    } cases[] = {
        // QuickBooks ran the CustomerAdd: its answer, kept under its message
        // set, is the client's; the next run is asked and runs nothing else.
        {"--leave-after-run", "Leaving after QuickBooks ran request 1", "Request 1 answered\n", "Request 2",
         "the answer of a request whose run broke off was recovered from QuickBooks"},
        // QuickBooks never got it: asked first, then sent once more.
        {"--leave-after", "Leaving without answering request 1", "Request 2 answered\n", "Request 3",
         "QuickBooks had not done a request whose run broke off; it is sent once more"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leave);
        Gateway gateway("webconnector", "ResponseSeconds=60\r\n");
        std::unique_ptr<GatewayProcess> vanishing, next;
        std::thread scheduled([&] {
            vanishing = gateway.ConnectWhenWaiting({c.leave, "1"});
            vanishing->Wait(30s);
            next = gateway.Connect();  // the next scheduled run
        });
        const std::string reply = SocketRequest(gateway.socketPort, kAdd, 90s);
        scheduled.join();
        EXPECT_EQ(vanishing->Wait(), 3);
        EXPECT_NE(vanishing->Out().find(c.left), std::string::npos) << vanishing->Out();
        EXPECT_NE(reply.find("<CustomerAddRs requestID=\"1\" statusCode=\"0\""), std::string::npos) << reply;
        EXPECT_NE(reply.find("<Name>" + kCustomer + "</Name>"), std::string::npos) << reply;
        EXPECT_TRUE(next->WaitFor([&] { return next->Out().find(c.asked) != std::string::npos; })) << next->Out();
        EXPECT_EQ(next->Out().find(c.beyond), std::string::npos) << next->Out();
        EXPECT_TRUE(gateway.process->WaitFor([&] { return gateway.process->Out().find(c.status) != std::string::npos; }))
            << gateway.process->Out();
        EXPECT_EQ(Count(Listed(gateway, *next), "Caf"), 1u);
    }
}

// One SOAP call of a Web Connector the test plays itself, posted with curl;
// the values of its result.
std::vector<std::string> SoapCall(Gateway& gateway, const std::string& method,
                                  std::vector<std::pair<std::string, std::string>> params) {
    gateway.env.scratch.Write("call", SoapCodec::CallBody(tarn::SoapCall{method, std::move(params)}));
    const std::string command = "curl -s -m 60 -o '" + (gateway.env.scratch / "result") + "' --data-binary @'" +
                                (gateway.env.scratch / "call") + "' -H 'Content-Type: text/xml; charset=utf-8' " +
                                "http://127.0.0.1:" + std::to_string(gateway.endpointPort) + "/qbwc";
    if (std::system(command.c_str()) != 0) return {};
    return SoapCodec::ParseResult(gateway.env.scratch.Read("result"));
}

TEST(WebConnectorProgramTest, ASecondWebConnectorLoggingInWhileTheFirstHoldsARequestLosesNothingAndRunsNothingTwice) {
    Gateway gateway("webconnector", "ResponseSeconds=60\r\n");
    std::string reply;
    std::thread client([&] { reply = SocketRequest(gateway.socketPort, kAdd, 90s); });
    // Web Connector A takes the request and QuickBooks runs it, but A's
    // answer is slow to come back.
    // Its scheduled run comes while the client's request waits for one.
    std::vector<std::string> login;
    for (int attempt = 0; attempt < 100 && (login.size() != 2 || login[1] == "none"); ++attempt) {
        std::this_thread::sleep_for(100ms);
        login = SoapCall(gateway, "authenticate", {{"strUserName", "tarn"}, {"strPassword", "s3cret"}});
    }
    ASSERT_EQ(login.size(), 2u);
    ASSERT_EQ(login[1], gateway.company);
    const std::string ticket = login[0];
    std::string request;
    for (int attempt = 0; attempt < 20 && request.empty(); ++attempt)
        request = SoapCall(gateway, "sendRequestXML", {{"ticket", ticket}, {"strHCPResponse", ""}, {"strCompanyFileName", gateway.company},
                                                     {"qbXMLCountry", "US"}, {"qbXMLMajorVers", "7"}, {"qbXMLMinorVers", "0"}})
                      .at(0);
    ASSERT_NE(request.find("newMessageSetID=\"tarn"), std::string::npos) << request;
    gateway.env.scratch.Write("request.xml", Windows1252::FromUtf8(request));
    const std::string run = std::string(TARN_BINARY_DIR) + "/tarn-qbsim request '" + gateway.company + "' '" +
                            (gateway.env.scratch / "request.xml") + "' > '" + (gateway.env.scratch / "answer.xml") + "'";
    ASSERT_EQ(std::system(run.c_str()), 0);
    // Web Connector B's scheduled run logs in meanwhile.
    std::unique_ptr<GatewayProcess> second = gateway.Connect();
    client.join();
    EXPECT_NE(reply.find("<CustomerAddRs requestID=\"1\" statusCode=\"0\""), std::string::npos)
        << reply;
    EXPECT_EQ(reply.find("1025"), std::string::npos) << reply;
    // A's late answer finds its request answered: nothing more happens.
    const std::string answer = Windows1252::ToUtf8(gateway.env.scratch.Read("answer.xml"));
    SoapCall(gateway, "receiveResponseXML", {{"ticket", ticket}, {"response", answer}, {"hresult", ""}, {"message", ""}});
    EXPECT_EQ(second->Out().find("Request 2"), std::string::npos) << second->Out();
    EXPECT_EQ(Count(Listed(gateway, *second), "Caf"), 1u);
}

TEST(WebConnectorProgramTest, ARunKeptAliveByNoOpServesALaterRequestAndTheIdleDisconnectEndsIt) {
    Gateway gateway("webconnector", "", "DisconnectTimeout=4\r\n");
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        connector = gateway.ConnectWhenWaiting();
    });
    EXPECT_NE(SocketRequest(gateway.socketPort, kAdd).find("statusCode=\"0\""), std::string::npos);
    scheduled.join();
    std::this_thread::sleep_for(2500ms);  // holds of a second and pauses of a second: NoOp
    EXPECT_NE(SocketRequest(gateway.socketPort, kQuery).find(kCustomer), std::string::npos);
    EXPECT_EQ(connector->Wait(20s), 0);  // the idle disconnect ended the run
    // The normal end of a run in the Web Connector's guide, which it shows
    // as "Ok": receiveResponseXML answered 100 (done), then closeConnection;
    // no getLastError, whose text it would show as the run's error.
    EXPECT_NE(connector->Out().find("Request 3 answered\ncloseConnection: OK\n"), std::string::npos) << connector->Out();
    EXPECT_EQ(connector->Out().find("Gateway: "), std::string::npos) << connector->Out();
    EXPECT_NE(connector->Out().find("Request 2 answered"), std::string::npos);
    EXPECT_EQ(connector->Out().find("Run began"), connector->Out().rfind("Run began"));
}

// The text of element `name` in a .QWC file parsed as XML; nullopt when absent.
std::optional<std::string> QwcElement(const std::string& qwc, const char* name) {
    xmlDocPtr doc = xmlReadMemory(qwc.data(), static_cast<int>(qwc.size()), "t.qwc", nullptr, XML_PARSE_NONET);
    if (doc == nullptr) return std::nullopt;
    std::optional<std::string> text;
    for (xmlNode* node = xmlDocGetRootElement(doc)->children; node != nullptr; node = node->next) {
        if (node->type != XML_ELEMENT_NODE || std::string(reinterpret_cast<const char*>(node->name)) != name) continue;
        xmlChar* content = xmlNodeGetContent(node);
        text = reinterpret_cast<const char*>(content);
        xmlFree(content);
    }
    xmlFreeDoc(doc);
    return text;
}

// The rules of Intuit's QuickBooks Web Connector Programmer's Guide (2022)
// that can be checked here: the .QWC file's elements, OwnerID and FileID
// GUIDs in braces, AppURL and AppSupport on https (QBWC1010) with a host
// name, not an IP address (QBWC1001, QBWC1002), on the same host (QBWC1000),
// and a GET of AppSupport answering 200 (else QBWC1003).
TEST(WebConnectorProgramTest, AQwcFileForANetworkAddressPassesTheWebConnectorsRulesAndItsSupportAddressAnswers) {
    ScratchFolder certificates;
    ASSERT_TRUE(MakeTestCertificate(certificates));  // for localhost, the host name this machine surely has
    Gateway gateway("webconnector", "Address=0.0.0.0\r\nCertFile=" + (certificates / "cert.pem") + "\r\nKeyFile=" +
                                        (certificates / "key.pem") + "\r\nPublicURL=https://localhost:${PORT}/qbwc\r\n");
    const std::string qwcFile = gateway.env.scratch / "tarn.qwc";
    GatewayProcess writer(gateway.env, {"-ini", gateway.env.scratch / "trn.ini", "-qwc", qwcFile});
    ASSERT_EQ(writer.Wait(), 0) << writer.Err();
    const std::string qwc = gateway.env.scratch.Read("tarn.qwc");
    for (const char* name : {"AppName", "AppID", "AppURL", "AppDescription", "AppSupport", "UserName", "OwnerID", "FileID",
                             "QBType", "AppUniqueName"})
        EXPECT_TRUE(QwcElement(qwc, name).has_value()) << name << "\n" << qwc;
    for (const char* name : {"AppName", "AppURL", "AppDescription", "AppSupport", "UserName", "QBType"})
        EXPECT_FALSE(QwcElement(qwc, name).value_or("").empty()) << name;
    const std::regex guid("\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}");
    for (const char* name : {"OwnerID", "FileID"})
        EXPECT_TRUE(std::regex_match(QwcElement(qwc, name).value_or(""), guid)) << name;
    const std::string appUrl = QwcElement(qwc, "AppURL").value_or("");
    const std::string support = QwcElement(qwc, "AppSupport").value_or("");
    const std::regex https("https://([^/:\\[\\]]+)(:[0-9]+)?/.*");
    std::smatch urlHost, supportHost;
    ASSERT_TRUE(std::regex_match(appUrl, urlHost, https)) << appUrl;
    ASSERT_TRUE(std::regex_match(support, supportHost, https)) << support;
    EXPECT_EQ(urlHost[1].str(), supportHost[1].str());
    in_addr v4{};
    EXPECT_NE(inet_pton(AF_INET, urlHost[1].str().c_str(), &v4), 1) << appUrl;
    const auto get = [&](const std::string& url) {
        const std::string command = "curl -s -m 20 --cacert '" + (certificates / "cert.pem") + "' -o '" +
                                    (gateway.env.scratch / "page") + "' -w '%{http_code}' '" + url + "' > '" +
                                    (gateway.env.scratch / "status") + "'";
        // What came back is in the status file (000 when nothing did), whatever curl's exit status.
        [[maybe_unused]] const int ran = std::system(command.c_str());
        return gateway.env.scratch.Read("status");
    };
    EXPECT_EQ(get(support), "200");
    EXPECT_NE(gateway.env.scratch.Read("page").find("QuickBooks: not connected now"), std::string::npos);
    EXPECT_EQ(get(appUrl + "?wsdl"), "200");
    EXPECT_NE(gateway.env.scratch.Read("page").find("<wsdl:definitions"), std::string::npos);
    EXPECT_NE(writer.Out().find("as \"Tarn Server ("), std::string::npos) << writer.Out();
    EXPECT_EQ(writer.Err().find("warning"), std::string::npos) << writer.Err();
}

TEST(WebConnectorProgramTest, MalformedAndOversizedSoapIsRefusedAndTheEndpointGoesOn) {
    Gateway gateway("webconnector");
    const std::string url = "http://127.0.0.1:" + std::to_string(gateway.endpointPort) + "/qbwc";
    const auto status = [&](const std::string& data) {
        gateway.env.scratch.Write("body", data);
        const std::string command = "curl -s -o '" + (gateway.env.scratch / "answer") + "' -w '%{http_code}' --data-binary @'" +
                                    (gateway.env.scratch / "body") + "' -H 'Content-Type: text/xml' '" + url + "' > '" +
                                    (gateway.env.scratch / "status") + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return gateway.env.scratch.Read("status");
    };
    EXPECT_EQ(status("<soap:Envelope"), "500");
    EXPECT_NE(gateway.env.scratch.Read("answer").find("<faultcode>soap:Client</faultcode>"), std::string::npos);
    EXPECT_EQ(status(std::string(5000, '<')), "413");
    EXPECT_EQ(status("<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>"
                     "<serverVersion xmlns=\"http://developer.intuit.com/\"/></soap:Body></soap:Envelope>"),
              "200");
    EXPECT_NE(gateway.env.scratch.Read("answer").find("Tarn Server"), std::string::npos);
    EXPECT_TRUE(gateway.process->Running());
}

TEST(WebConnectorProgramTest, AnEndpointOffThisMachineWithoutACertificateIsRefusedAtStart) {
    Gateway gateway("webconnector", "Address=0.0.0.0\r\n");
    EXPECT_NE(gateway.process->Out().find("The Web Connector endpoint would listen on 0.0.0.0 without a certificate: "
                                          "set [WebConnector] CertFile and KeyFile, or Address=127.0.0.1"),
              std::string::npos)
        << gateway.process->Out();
    EXPECT_NE(gateway.process->Err().find("The QuickBooks back end \"webconnector\" could not be started"),
              std::string::npos)
        << gateway.process->Err();
    EXPECT_EQ(std::system(("curl -s -m 5 -o /dev/null http://127.0.0.1:" + std::to_string(gateway.endpointPort) + "/qbwc").c_str()) == 0,
              false);
}

}  // namespace
}  // namespace tarn::test
