// The gateway's Web Connector endpoint as an attacker on the network and a
// failing Web Connector would meet it: huge answers, guessed passwords, idle
// and slow connections, bodies from peers that never logged in, a held call
// whose client vanished, a stop while a request waits for a run.
//
// The SOAP calls are those of the Web Connector's published service
// description (QBWebConnectorSvc.wsdl in Intuit's QuickBooks Web Connector
// Programmer's Guide): authenticate (strUserName, strPassword) answered by an
// array of the ticket and a company file or "nvu"/"none"; sendRequestXML
// (ticket, strHCPResponse, strCompanyFileName, qbXMLCountry, qbXMLMajorVers,
// qbXMLMinorVers); receiveResponseXML (ticket, response, hresult, message)
// answered by the percentage done.
#include <gtest/gtest.h>

#include <signal.h>

#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/RawConnection.h"
#include "support/WebConnectorGateway.h"
#include "webconnector/SoapCodec.h"

namespace tarn::test {
namespace {

using namespace std::chrono_literals;

const std::string kAdd = Request("<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>Acme Ltd</Name></CustomerAdd></CustomerAddRq>");
const std::string kQueryAll = Request("<CustomerQueryRq requestID=\"2\"></CustomerQueryRq>");

// One SOAP call over `connection` as the Web Connector posts it; its answer's
// body ("" when none came within `limit`).
std::string Post(RawConnection& connection, const SoapCall& call, std::chrono::milliseconds limit = 20s) {
    const std::string body = SoapCodec::CallBody(call);
    connection.Send("POST /qbwc HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: text/xml; charset=utf-8\r\n"
                    "SOAPAction: \"http://developer.intuit.com/" + call.Method + "\"\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\n\r\n" + body);
    return connection.AwaitAnswer(limit) ? connection.TakeBody() : "";
}

SoapCall LogIn(const std::string& user, const std::string& password) {
    return SoapCall{"authenticate", {{"strUserName", user}, {"strPassword", password}}};
}

// The gateway process's peak of resident memory, in kB (VmHWM).
long PeakKb(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.starts_with("VmHWM:")) return std::stol(line.substr(6));
    return -1;
}

// A company file with `customers` customers, so that one query answers
// about 500 bytes for each.
void AddCustomers(const Gateway& gateway, int customers) {
    std::string messages;
    for (int n = 0; n < customers; ++n)
        messages.append("<CustomerAddRq><CustomerAdd><Name>Customer ")
            .append(std::to_string(1000000 + n))
            .append("</Name><CompanyName>Bayshore Supply</CompanyName><Phone>415-555-0100</Phone></CustomerAdd></CustomerAddRq>");
    gateway.env.scratch.Write("adds.xml", "<?xml version=\"1.0\"?><?qbxml version=\"3.0\"?><QBXML><QBXMLMsgsRq "
                                          "onError=\"stopOnError\">" + messages + "</QBXMLMsgsRq></QBXML>");
    const std::string add = std::string(TARN_BINARY_DIR) + "/tarn-qbsim request '" + gateway.company + "' '" +
                            (gateway.env.scratch / "adds.xml") + "' >/dev/null";
    ASSERT_EQ(std::system(add.c_str()), 0);
}

size_t Occurrences(const std::string& text, const std::string& piece) {
    size_t count = 0;
    for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + piece.size())) ++count;
    return count;
}

// 25,000 customers answer 12.6 MB: past the 10,000,000 bytes at which the
// XML reader cut the text of the Web Connector's receiveResponseXML.
TEST(WebConnectorHostileProgramTest, AnAnswerOverTenMegabytesReachesTheClientWholeOrFailsSayingWhy) {
    for (const bool fits : {true, false}) {
        // A sanitizer build on a loaded machine takes seconds for the query.
        Gateway gateway("webconnector", std::string(fits ? "MaxBodySize=268435456" : "MaxBodySize=1048576") +
                                            "\r\nResponseSeconds=120\r\nWaitSeconds=60\r\n");
        AddCustomers(gateway, 25000);
        std::unique_ptr<GatewayProcess> connector = gateway.Connect();
        const auto start = std::chrono::steady_clock::now();
        const std::string reply = SocketRequest(gateway.socketPort, kQueryAll, 60s);
        if (fits) {
            EXPECT_EQ(Occurrences(reply, "</CustomerRet>"), 25000u);
            EXPECT_NE(reply.find("</CustomerQueryRs>"), std::string::npos);
            const size_t end = reply.rfind("</QBXML>");
            ASSERT_NE(end, std::string::npos) << reply.substr(reply.size() > 200 ? reply.size() - 200 : 0);
        } else {
            EXPECT_TRUE(reply.starts_with("ERROR: 1025")) << reply.substr(0, 200);
            EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);  // at once, not after ResponseSeconds
            EXPECT_NE(gateway.process->Out().find("Web Connector answer refused: larger than [WebConnector] MaxBodySize "
                                                  "(1048576 bytes)"),
                      std::string::npos)
                << gateway.process->Out();
        }
    }
}

TEST(WebConnectorHostileProgramTest, AWrongPasswordEverySecondFromElsewhereDoesNotKeepTheRightOneOut) {
    Gateway gateway("webconnector");
    std::atomic<bool> done{false};
    std::atomic<int> guesses{0};
    std::thread guessing([&] {
        while (!done) {
            RawConnection connection("127.0.0.2", gateway.endpointPort);
            Post(connection, LogIn("tarn", "guess"), 100ms);  // it does not wait for the slowed answer
            ++guesses;
            std::this_thread::sleep_for(1s);
        }
    });
    std::this_thread::sleep_for(1500ms);
    std::vector<std::string> replies;
    for (int run = 0; run < 4; ++run) {
        std::unique_ptr<GatewayProcess> connector = gateway.Connect();
        replies.push_back(SocketRequest(
            gateway.socketPort,
            Request("<CustomerAddRq><CustomerAdd><Name>Run " + std::to_string(run) + "</Name></CustomerAdd></CustomerAddRq>")));
        SocketRequest(gateway.socketPort, "CLOSEQB:");
        connector->Wait(20s);
        std::this_thread::sleep_for(1500ms);
    }
    done = true;
    guessing.join();
    for (const std::string& reply : replies)
        EXPECT_NE(reply.find("statusCode=\"0\""), std::string::npos) << reply << gateway.process->Out();
    EXPECT_GE(guesses.load(), 3);
    const std::string out = gateway.process->Out();
    // One line for the guessing peer, not one per guess.
    EXPECT_EQ(Occurrences(out, "Web Connector log-in refused for user \"tarn\" from 127.0.0.2"), 1u) << out;
    EXPECT_EQ(out.find("from 127.0.0.1"), std::string::npos) << out;
}

TEST(WebConnectorHostileProgramTest, IdleAndHalfSentConnectionsDoNotShutTheEndpointOut) {
    Gateway gateway("webconnector", "HeaderSeconds=2\r\n");
    std::vector<std::unique_ptr<RawConnection>> hostile;
    for (int i = 0; i < 64; ++i) hostile.push_back(std::make_unique<RawConnection>("127.0.0.2", gateway.endpointPort));
    for (int i = 0; i < 200; ++i) {
        hostile.push_back(std::make_unique<RawConnection>("127.0.0." + std::to_string(3 + i % 40), gateway.endpointPort));
        hostile.back()->Send("POST /qbwc HTTP/1.1\r\nHost: x\r\nContent-Len");
    }
    {
        // Half-sent headers that close after a second.
        std::vector<std::unique_ptr<RawConnection>> closing;
        for (int i = 0; i < 32; ++i) {
            closing.push_back(std::make_unique<RawConnection>("127.0.0.50", gateway.endpointPort));
            closing.back()->Send("POST /qbwc HTTP/1.1\r\nHost: x\r\n");
        }
        std::this_thread::sleep_for(1s);
    }
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<GatewayProcess> connector = gateway.Connect();
    EXPECT_NE(SocketRequest(gateway.socketPort, kAdd).find("statusCode=\"0\""), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
    // Every hostile connection is closed by the gateway within the header time.
    for (auto& connection : hostile) EXPECT_TRUE(connection->AwaitClose(10s));
}

TEST(WebConnectorHostileProgramTest, BodiesOfPeersThatNeverLoggedInHoldLittleAndTheirTextForgesNoStatusLine) {
    Gateway gateway("webconnector", "MaxBodySize=268435456\r\n");
    std::this_thread::sleep_for(200ms);
    const long before = PeakKb(gateway.process->Pid());
    // Sixteen bodies of 6 MB at once, from sixteen addresses.
    const std::string body(6 << 20, 'x');
    std::vector<std::future<std::string>> sent;
    for (int i = 0; i < 16; ++i) {
        sent.push_back(std::async(std::launch::async, [&, i] {
            RawConnection connection("127.0.0." + std::to_string(10 + i), gateway.endpointPort);
            connection.Send("POST /qbwc HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n");
            for (size_t at = 0; at < body.size(); at += 1 << 20) connection.Send(body.substr(at, 1 << 20));
            connection.AwaitAnswer(20s);
            return connection.Received().substr(0, 12);
        }));
    }
    for (auto& answer : sent) EXPECT_EQ(answer.get(), "HTTP/1.1 413");
    EXPECT_LT(PeakKb(gateway.process->Pid()) - before, 30 * 1024) << "kB more than before";
    // A call of many thousand empty parameters is refused unbuilt.
    std::string flood = "<authenticate xmlns=\"http://developer.intuit.com/\">";
    for (int i = 0; i < 10000; ++i) flood += "<p/>";
    RawConnection many("127.0.0.1", gateway.endpointPort);
    const std::string envelope = "<soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body>" +
                                 flood + "</authenticate></soap:Body></soap:Envelope>";
    many.Send("POST /qbwc HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(envelope.size()) + "\r\n\r\n" + envelope);
    ASSERT_TRUE(many.AwaitAnswer(10s));
    EXPECT_TRUE(many.Received().starts_with("HTTP/1.1 500")) << many.Received().substr(0, 100);
    EXPECT_NE(many.Received().find("elements and attributes"), std::string::npos);
    // A user name that carries a forged status line, and a long one.
    RawConnection forging("127.0.0.1", gateway.endpointPort);
    Post(forging, LogIn("x\n1/1/2027 3:00:00 AM\tWeb Connector connected: forged" + std::string(30000, 'y'), "guess"), 3s);
    EXPECT_TRUE(gateway.process->WaitFor([&] { return gateway.process->Out().find("log-in refused") != std::string::npos; }));
    const std::string out = gateway.process->Out();
    EXPECT_EQ(out.find("\tWeb Connector connected: forged"), std::string::npos) << out;
    EXPECT_NE(out.find("Web Connector log-in refused for user \"x\\x0A1/1/2027 3:00:00 AM\\x09Web Connector connected: forged"),
              std::string::npos)
        << out;
    EXPECT_LT(out.size(), 4000u);
}

// The test plays the Web Connector over raw HTTP, so that it can leave a held
// sendRequestXML by closing its connection.
TEST(WebConnectorHostileProgramTest, AHeldCallWhoseConnectionClosedLeavesTheNextRequestForTheNextCall) {
    Gateway gateway("webconnector", "HoldSeconds=30\r\nResponseSeconds=30\r\nWaitSeconds=20\r\n");
    auto first = std::async(std::launch::async, [&] { return SocketRequest(gateway.socketPort, kAdd); });
    // The request makes the gateway want a run; a log-in before would be told "none".
    ASSERT_TRUE(gateway.process->WaitFor([&] { return gateway.process->Out().find("Loading Company file") != std::string::npos; }))
        << gateway.process->Out();
    RawConnection connection("127.0.0.1", gateway.endpointPort);
    const std::vector<std::string> login = SoapCodec::ParseResult(Post(connection, LogIn("tarn", "s3cret")));
    ASSERT_EQ(login.size(), 2u);
    const std::string ticket = login[0];
    const auto send = [&](RawConnection& on, std::chrono::milliseconds limit) {
        return Post(on,
                    SoapCall{"sendRequestXML",
                             {{"ticket", ticket},
                              {"strHCPResponse", "<QBXML><QBXMLMsgsRs><HostQueryRs statusCode=\"0\"><HostRet><ProductName>"
                                                 "QuickBooks Pro 2008</ProductName></HostRet></HostQueryRs></QBXMLMsgsRs></QBXML>"},
                              {"strCompanyFileName", "C:\\Books\\Acme.QBW"},
                              {"qbXMLCountry", "US"},
                              {"qbXMLMajorVers", "7"},
                              {"qbXMLMinorVers", "0"}}},
                    limit);
    };
    const auto answer = [&](RawConnection& on, const std::string& response) {
        return Post(on, SoapCall{"receiveResponseXML", {{"ticket", ticket}, {"response", response}, {"hresult", ""}, {"message", ""}}});
    };
    const std::string added = "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs><CustomerAddRs requestID=\"1\" statusCode=\"0\" "
                              "statusSeverity=\"Info\" statusMessage=\"Status OK\"></CustomerAddRs></QBXMLMsgsRs></QBXML>";
    EXPECT_NE(SoapCodec::ParseResult(send(connection, 20s)).at(0).find("CustomerAddRq"), std::string::npos);
    EXPECT_EQ(SoapCodec::ParseResult(answer(connection, added)).at(0), "50");
    EXPECT_NE(first.get().find("statusCode=\"0\""), std::string::npos);

    // The next sendRequestXML is held; its Web Connector goes.
    {
        RawConnection held("127.0.0.1", gateway.endpointPort);
        EXPECT_EQ(send(held, 300ms), "");
    }
    std::this_thread::sleep_for(200ms);
    const auto start = std::chrono::steady_clock::now();
    auto second = std::async(std::launch::async, [&] { return SocketRequest(gateway.socketPort, kQueryAll); });
    std::this_thread::sleep_for(300ms);
    RawConnection again("127.0.0.1", gateway.endpointPort);
    EXPECT_NE(SoapCodec::ParseResult(send(again, 20s)).at(0).find("CustomerQueryRq"), std::string::npos);
    answer(again, "<?xml version=\"1.0\" ?><QBXML><QBXMLMsgsRs><CustomerQueryRs requestID=\"2\" statusCode=\"1\" "
                  "statusSeverity=\"Info\" statusMessage=\"A query request did not find a matching object in QuickBooks\">"
                  "</CustomerQueryRs></QBXMLMsgsRs></QBXML>");
    EXPECT_NE(second.get().find("statusCode=\"1\""), std::string::npos);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);  // not ResponseSeconds and 1025
}

TEST(WebConnectorHostileProgramTest, SigtermWhileARequestWaitsForARunAnswersItAtOnceAndEnds) {
    Gateway gateway("webconnector", "WaitSeconds=120\r\n");
    auto reply = std::async(std::launch::async, [&] { return SocketRequest(gateway.socketPort, kAdd); });
    std::this_thread::sleep_for(1s);
    const auto start = std::chrono::steady_clock::now();
    gateway.process->Signal(SIGTERM);
    EXPECT_EQ(gateway.process->Wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
    EXPECT_TRUE(reply.get().starts_with("ERROR: 1046"));
    EXPECT_NE(gateway.process->Out().find("The gateway is stopping"), std::string::npos) << gateway.process->Out();
}

}  // namespace
}  // namespace tarn::test
