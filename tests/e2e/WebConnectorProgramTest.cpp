#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"
#include "support/WebConnectorGateway.h"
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
        std::this_thread::sleep_for(200ms);  // the run calls in while the first request waits
        connector = gateway.Connect();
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
                                   "Web Connector connected: QuickBooks Pro 2008 with " + gateway.company})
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
        std::this_thread::sleep_for(200ms);
        connector = gateway.Connect({"--cacert", certificates / "cert.pem"}, "https");
    });
    const std::string reply = SocketRequest(gateway.socketPort, "QUICKBOOKSINFO");
    scheduled.join();
    EXPECT_NE(reply.find("<ProductName>QuickBooks Pro 2008</ProductName>"), std::string::npos) << reply;
    EXPECT_NE(reply.find("<QBFileName>" + gateway.company + "</QBFileName>"), std::string::npos) << reply;
}

TEST(WebConnectorProgramTest, AWrongPasswordIsRefusedAndNothingRuns) {
    Gateway gateway("webconnector");
    gateway.env.scratch.Write("wrong", "guess\n");
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        std::this_thread::sleep_for(200ms);
        connector = gateway.Connect({"--password-file", gateway.env.scratch / "wrong"});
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
        std::this_thread::sleep_for(200ms);
        connector = gateway.Connect();
    });
    const auto start = std::chrono::steady_clock::now();
    const std::string reply = SocketRequest(gateway.socketPort, kAdd);
    scheduled.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, 8s);  // not the whole WaitSeconds
    EXPECT_TRUE(reply.starts_with("ERROR: 1046")) << reply;
    EXPECT_EQ(connector->Wait(), 1);
    EXPECT_NE(connector->Out().find("connectionError: done"), std::string::npos) << connector->Out();
    EXPECT_NE(gateway.process->Out().find("Web Connector could not reach QuickBooks: 0x80040403"), std::string::npos)
        << gateway.process->Out();
}

TEST(WebConnectorProgramTest, QuickBooksRefusingARequestTakesTheValidationPathAndTheRunGoesOn) {
    Gateway gateway("webconnector");
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        std::this_thread::sleep_for(200ms);
        connector = gateway.Connect();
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
        std::this_thread::sleep_for(200ms);
        vanishing = gateway.Connect({"--leave-after", "1"});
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

TEST(WebConnectorProgramTest, ARunKeptAliveByNoOpServesALaterRequestAndTheIdleDisconnectEndsIt) {
    Gateway gateway("webconnector", "", "DisconnectTimeout=4\r\n");
    std::unique_ptr<GatewayProcess> connector;
    std::thread scheduled([&] {
        std::this_thread::sleep_for(200ms);
        connector = gateway.Connect();
    });
    EXPECT_NE(SocketRequest(gateway.socketPort, kAdd).find("statusCode=\"0\""), std::string::npos);
    scheduled.join();
    std::this_thread::sleep_for(2500ms);  // holds of a second and pauses of a second: NoOp
    EXPECT_NE(SocketRequest(gateway.socketPort, kQuery).find(kCustomer), std::string::npos);
    EXPECT_EQ(connector->Wait(20s), 0);  // the idle disconnect ended the run
    EXPECT_NE(connector->Out().find("Gateway: The gateway has no more requests for QuickBooks in this run."),
              std::string::npos)
        << connector->Out();
    EXPECT_NE(connector->Out().find("Request 2 answered"), std::string::npos);
    EXPECT_EQ(connector->Out().find("Run began"), connector->Out().rfind("Run began"));
}

TEST(WebConnectorProgramTest, MalformedAndOversizedSoapIsRefusedAndTheEndpointGoesOn) {
    Gateway gateway("webconnector");
    const std::string url = "http://127.0.0.1:" + std::to_string(gateway.endpointPort) + "/qbwc";
    const auto status = [&](const std::string& data) {
        gateway.env.scratch.Write("body", data);
        const std::string command = "curl -s -o '" + (gateway.env.scratch / "answer") + "' -w '%{http_code}' --data-binary @'" +
                                    (gateway.env.scratch / "body") + "' -H 'Content-Type: text/xml' '" + url + "' > '" +
                                    (gateway.env.scratch / "status") + "'";
        std::system(command.c_str());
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
