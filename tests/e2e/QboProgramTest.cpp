// tarn-server with Backend=qbo against tarn-qbsim qbo-serve, the QuickBooks
// Online stand-in: the MultiValue client's requests over TCP and by folder,
// answered in qbXML as QuickBooks Desktop answers them; the writes that must
// happen once; the token's life; -qbo-connect with the browser played here.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "support/GatewayProcess.h"
#include "support/ListeningPort.h"
#include "support/SocketExchange.h"
#include "util/IniFile.h"

namespace tarn::test {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using ::testing::Not;

constexpr char FM = '\xfe';
constexpr const char* kClient = "tarn-e2e";
constexpr const char* kSecret = "the-app-secret-1234";

struct HttpAnswer {
    int Status = 0;
    std::string Headers;
    std::string Body;
};

// One HTTP/1.1 exchange on loopback, the connection closed after it.
HttpAnswer Http(int port, const std::string& method, const std::string& target, const std::string& body = "") {
    HttpAnswer answer;
    const int fd = ConnectLoopback(port, 30);
    if (fd < 0) return answer;
    const std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n" +
                                "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string text;
    char buffer[65536];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) text.append(buffer, static_cast<size_t>(got));
    close(fd);
    const size_t split = text.find("\r\n\r\n");
    if (text.size() < 12 || split == std::string::npos) return answer;
    answer.Status = std::stoi(text.substr(9, 3));
    answer.Headers = text.substr(0, split);
    answer.Body = text.substr(split + 4);
    return answer;
}

// A MultiValue client's exchange over TCP, its field marks as line ends.
std::string SocketLines(int port, const std::string& request) {
    std::string received = SocketRequest(port, request, 60s);
    for (char& c : received)
        if (c == FM) c = '\n';
    return received;
}

std::string Request(const std::string& messages, const std::string& onError = "stopOnError") {
    return "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"13.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq onError=\"" + onError +
           "\">\r\n" + messages + "\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";
}

// The text of the first element `name` in a reply (either layout).
std::string Element(const std::string& reply, const std::string& name, size_t from = 0) {
    const size_t start = reply.find("<" + name + ">", from);
    if (start == std::string::npos) return {};
    const size_t value = start + name.size() + 2;
    return reply.substr(value, reply.find('<', value) - value);
}

size_t Count(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Forwards QuickBooks Online calls to qbo-serve and loses the answer of the
// first create of a customer, as a broken connection would.
class LosingProxy {
public:
    explicit LosingProxy(int upstream) : upstream_(upstream) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listener_, 16);
        socklen_t length = sizeof address;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~LosingProxy() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        close(listener_);
        thread_.join();
    }
    int Port() const { return port_; }
    int Lost() const { return lost_; }

private:
    void Serve() {
        while (!stop_) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return;
            std::string request;
            char buffer[65536];
            size_t need = std::string::npos;
            while (need == std::string::npos || request.size() < need) {
                const ssize_t got = recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
                const size_t split = request.find("\r\n\r\n");
                if (split != std::string::npos && need == std::string::npos) {
                    std::smatch length;
                    const std::string head = request.substr(0, split);
                    need = split + 4;
                    if (std::regex_search(head, length, std::regex("[Cc]ontent-[Ll]ength: *([0-9]+)")))
                        need += std::stoul(length[1]);
                }
            }
            // One exchange per connection, so the answer ends with its connection.
            const size_t line = request.find("\r\n");
            if (line != std::string::npos) request.insert(line + 2, "Connection: close\r\n");
            const int up = ConnectLoopback(upstream_, 30);
            send(up, request.data(), request.size(), MSG_NOSIGNAL);
            std::string answer;
            for (ssize_t got; (got = recv(up, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, static_cast<size_t>(got));
            close(up);
            const bool create = request.starts_with("POST ") && request.find("/customer?") != std::string::npos;
            if (create && lost_ == 0) {
                ++lost_;
            } else {
                send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
            }
            close(client);
        }
    }

    int upstream_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> lost_{0};
    std::thread thread_;
};

// qbo-serve over a sample company file, and tarn-server with Backend=qbo
// connected to it by -qbo-token, its socket and folder transports on loopback.
class QboChain {
public:
    // `apiPort`: where the gateway calls the API (a proxy), 0 for qbo-serve.
    void Start(int apiPort = 0) {
        const std::string root = env.scratch.Path().string();
        const std::string company = root + "/Online.QBW";
        const std::string create = std::string(TARN_BINARY_DIR) + "/tarn-qbsim create --sample '" + company + "' >/dev/null";
        if (std::system(create.c_str()) != 0) throw std::runtime_error("cannot create the company file");
        env.scratch.Write("secret", std::string(kSecret) + "\n");
        chmod((root + "/secret").c_str(), 0600);
        serve = std::make_unique<GatewayProcess>(
            env,
            std::vector<std::string>{"qbo-serve", "--company", company, "--port", "0", "--client-id", kClient,
                                     "--client-secret-file", root + "/secret"},
            std::string(TARN_BINARY_DIR) + "/tarn-qbsim");
        std::smatch address;
        static const std::regex served("http://127\\.0\\.0\\.1:([0-9]+)");
        if (!serve->WaitFor([&] {
                const std::string out = serve->Out();
                return std::regex_search(out, address, served);
            }))
            throw std::runtime_error("qbo-serve did not start: " + serve->Err());
        const std::string out = serve->Out();
        std::regex_search(out, address, served);
        servePort = std::stoi(address[1]);
        Start2(apiPort == 0 ? servePort : apiPort);
    }

    void Start2(int apiPort) {
        const std::string root = env.scratch.Path().string();
        socketPort = FreePort();
        std::filesystem::create_directories(root + "/Process");
        std::filesystem::create_directories(root + "/Response");
        const std::string serveUrl = "http://127.0.0.1:" + std::to_string(servePort);
        ini = env.scratch.Write(
            "trn.ini", "[General]\r\nHistory=1\r\nHistPath=" + root + "/History\r\nStatusPath=" + root +
                           "\r\nProcessPath=" + root + "/Process\r\nResponsePath=" + root +
                           "/Response\r\n[Quickbooks]\r\nBackend=qbo\r\n[Communication]\r\nType=0\r\nSocket=1\r\n"
                           "Folder=1\r\nSocketPort=" + std::to_string(socketPort) +
                           "\r\nSocketAddress=127.0.0.1\r\nSocketInterval=0\r\n[QBO]\r\nApiURL=http://127.0.0.1:" +
                           std::to_string(apiPort) + "\r\nTokenURL=" + serveUrl + "/oauth2/v1/tokens/bearer\r\n"
                           "AuthorizeURL=" + serveUrl + "/connect/oauth2\r\nClientID=" + kClient +
                           "\r\nClientSecretFile=" + root + "/secret\r\nResponseSeconds=30\r\n");
        const nlohmann::json grant =
            nlohmann::json::parse(Http(servePort, "POST", std::string("/admin/token?client_id=") + kClient).Body);
        firstRefresh = grant["refresh_token"];
        realm = grant["realmId"];
        const std::string store = "echo '" + firstRefresh + "' | XDG_RUNTIME_DIR=" + env.RuntimeDir() + " " +
                                  GatewayEnvironment::Program() + " -ini '" + ini + "' -qbo-token " + realm + " >/dev/null";
        if (std::system(store.c_str()) != 0) throw std::runtime_error("-qbo-token failed");
        gateway = std::make_unique<GatewayProcess>(env, std::vector<std::string>{"-ini", ini});
        if (!gateway->WaitFor([&] { return gateway->Out().find("Listenning on Socket ") != std::string::npos; }))
            throw std::runtime_error("the gateway did not start: " + gateway->Out() + gateway->Err());
    }

    ~QboChain() {
        if (gateway) {
            gateway->Signal(SIGTERM);
            EXPECT_EQ(gateway->Wait(), 0) << gateway->Err();
        }
        if (serve) serve->Signal(SIGTERM);
    }

    std::string Socket(const std::string& messages, const std::string& onError = "stopOnError") {
        return SocketLines(socketPort, Request(messages, onError));
    }

    std::string Folder(const std::string& messages, const std::string& onError = "stopOnError") {
        const std::string root = env.scratch.Path().string();
        const std::string name = "rq" + std::to_string(++files_);
        env.scratch.Write("Process/" + name + ".tmp", Request(messages, onError));
        std::filesystem::rename(root + "/Process/" + name + ".tmp", root + "/Process/" + name + ".trn");
        const std::string answer = root + "/Response/" + name + ".trn";
        gateway->WaitFor([&] { return std::filesystem::exists(answer); }, 60s);
        return env.scratch.Read("Response/" + name + ".trn");
    }

    std::string Admin(const std::string& action) { return Http(servePort, "POST", "/admin/" + action).Body; }

    std::string StoredRefreshToken() const {
        return nlohmann::json::parse(env.scratch.Read("qbo-token.json")).value("refresh_token", "");
    }

    // Everything the gateway wrote: its output, history files and logs.
    std::string Logs() const {
        std::string all = gateway->Out() + gateway->Err() + env.scratch.Read("status.txt");
        const std::string history = env.scratch.Path().string() + "/History";
        if (std::filesystem::exists(history))
            for (const auto& file : std::filesystem::directory_iterator(history)) all += ScratchFolder::ReadFile(file.path());
        return all;
    }

    GatewayEnvironment env;
    std::unique_ptr<GatewayProcess> serve;
    std::unique_ptr<GatewayProcess> gateway;
    int servePort = 0;
    int socketPort = 0;
    std::string ini;
    std::string realm;
    std::string firstRefresh;

private:
    int files_ = 0;
};

using Transport = std::string (QboChain::*)(const std::string&, const std::string&);

// The requests the issue names, over one transport; `tag` keeps the names
// of the two transports' runs apart.
void TheDesktopRequests(QboChain& chain, Transport send, const std::string& tag) {
    const auto call = [&](const std::string& messages) { return (chain.*send)(messages, "stopOnError"); };

    const std::string added = call("<CustomerAddRq requestID=\"1\"><CustomerAdd><Name>Acme " + tag +
                                   "</Name><Phone>415-555-0100</Phone></CustomerAdd></CustomerAddRq>");
    ASSERT_THAT(added, HasSubstr("statusCode=\"0\"")) << added;
    const std::string customer = Element(added, "ListID");
    const std::string sequence = Element(added, "EditSequence");
    EXPECT_EQ(Element(added, "FullName"), "Acme " + tag);

    // 250 customers "Iter ...", in pages of 100.
    const std::string start = call(
        "<CustomerQueryRq requestID=\"2\" iterator=\"Start\"><MaxReturned>100</MaxReturned><NameFilter>"
        "<MatchCriterion>StartsWith</MatchCriterion><Name>Iter</Name></NameFilter></CustomerQueryRq>");
    EXPECT_THAT(start, HasSubstr("iteratorRemainingCount=\"150\"")) << start.substr(0, 400);
    EXPECT_EQ(Count(start, "<CustomerRet>"), 100u);
    std::smatch id;
    ASSERT_TRUE(std::regex_search(start, id, std::regex("iteratorID=\"([^\"]+)\"")));
    const std::string more = "<CustomerQueryRq requestID=\"3\" iterator=\"Continue\" iteratorID=\"" + id[1].str() +
                             "\"><MaxReturned>100</MaxReturned></CustomerQueryRq>";
    const std::string second = call(more);
    EXPECT_THAT(second, HasSubstr("iteratorRemainingCount=\"50\""));
    EXPECT_EQ(Count(second, "<CustomerRet>"), 100u);
    const std::string third = call(more);
    EXPECT_THAT(third, HasSubstr("iteratorRemainingCount=\"0\""));
    EXPECT_EQ(Count(third, "<CustomerRet>"), 50u);

    const std::string invoice = call(
        "<InvoiceAddRq requestID=\"4\"><InvoiceAdd><CustomerRef><FullName>Acme " + tag +
        "</FullName></CustomerRef><TxnDate>2027-01-01</TxnDate><RefNumber>INV-" + tag + "</RefNumber>"
        "<InvoiceLineAdd><ItemRef><FullName>Consulting</FullName></ItemRef><Quantity>2</Quantity><Rate>100.00</Rate></InvoiceLineAdd>"
        "<InvoiceLineAdd><ItemRef><FullName>Installation</FullName></ItemRef><Amount>50.00</Amount></InvoiceLineAdd>"
        "<InvoiceLineAdd><ItemRef><FullName>Support Plan</FullName></ItemRef><Desc>A year</Desc><Quantity>1</Quantity>"
        "<Rate>25.50</Rate></InvoiceLineAdd></InvoiceAdd></InvoiceAddRq>");
    ASSERT_THAT(invoice, HasSubstr("statusCode=\"0\"")) << invoice;
    const std::string txn = Element(invoice, "TxnID");
    EXPECT_EQ(Count(invoice, "<InvoiceLineRet>"), 3u);
    EXPECT_EQ(Element(invoice, "BalanceRemaining"), "275.50");

    const std::string payment = call(
        "<ReceivePaymentAddRq requestID=\"5\"><ReceivePaymentAdd><CustomerRef><ListID>" + customer +
        "</ListID></CustomerRef><TxnDate>2027-01-01</TxnDate><TotalAmount>100.00</TotalAmount><AppliedToTxnAdd><TxnID>" +
        txn + "</TxnID><PaymentAmount>100.00</PaymentAmount></AppliedToTxnAdd></ReceivePaymentAdd></ReceivePaymentAddRq>");
    ASSERT_THAT(payment, HasSubstr("statusCode=\"0\"")) << payment;
    EXPECT_EQ(Element(payment, "TxnID", payment.find("<AppliedToTxnRet>")), txn);
    const std::string paymentId = Element(payment, "TxnID");

    const std::string queried = call("<InvoiceQueryRq requestID=\"6\"><TxnID>" + txn +
                                     "</TxnID><IncludeLineItems>true</IncludeLineItems></InvoiceQueryRq>");
    EXPECT_THAT(queried, HasSubstr("statusCode=\"0\""));
    EXPECT_EQ(Count(queried, "<InvoiceLineRet>"), 3u);
    EXPECT_EQ(Element(queried, "BalanceRemaining"), "175.50");
    EXPECT_EQ(Element(queried, "Desc"), "A year");

    const std::string stale = call("<CustomerModRq requestID=\"7\"><CustomerMod><ListID>" + customer +
                                   "</ListID><EditSequence>" + sequence + "9</EditSequence><Phone>415-555-0199</Phone>"
                                   "</CustomerMod></CustomerModRq>");
    EXPECT_THAT(stale, HasSubstr("statusCode=\"3200\" statusSeverity=\"Error\" statusMessage=\"The provided edit "
                                 "sequence &quot;" + sequence + "9&quot; is out-of-date.\""));

    const std::string deleted = call("<TxnDelRq requestID=\"8\"><TxnDelType>ReceivePayment</TxnDelType><TxnID>" +
                                     paymentId + "</TxnID></TxnDelRq>");
    EXPECT_THAT(deleted, HasSubstr("statusCode=\"0\"")) << deleted;
    EXPECT_EQ(Element(deleted, "TxnID"), paymentId);
    const std::string after = call("<InvoiceQueryRq requestID=\"9\"><TxnID>" + txn + "</TxnID></InvoiceQueryRq>");
    EXPECT_EQ(Element(after, "BalanceRemaining"), "275.50");
}

TEST(QboProgramTest, TheDesktopRequestsAreAnsweredOverTcpAndByFolder) {
    QboChain chain;
    chain.Start();
    std::string adds;
    for (int i = 1; i <= 250; ++i)
        adds += "<CustomerAddRq><CustomerAdd><Name>Iter " + std::to_string(1000 + i) + "</Name></CustomerAdd></CustomerAddRq>";
    const std::string made = chain.Socket(adds, "continueOnError");
    ASSERT_EQ(Count(made, "statusCode=\"0\""), 250u) << made.substr(0, 600);
    TheDesktopRequests(chain, &QboChain::Socket, "TCP");
    TheDesktopRequests(chain, &QboChain::Folder, "Folder");
}

TEST(QboProgramTest, TheConnectionTestPassesAsTheHealthCheck) {
    QboChain chain;
    chain.Start();
    GatewayProcess test(chain.env, {"-ini", chain.ini, "-menu", "mnuFileTest", "-answer", "no"});
    ASSERT_EQ(test.Wait(), 0) << test.Out() << test.Err();
    EXPECT_THAT(test.Out(), HasSubstr("Tarn is functioning correctly."));
    EXPECT_THAT(test.Out(), HasSubstr("Quickbooks Online"));
}

TEST(QboProgramTest, ABillIsPaidByACheck) {
    QboChain chain;
    chain.Start();
    const std::string bill = chain.Socket(
        "<BillAddRq><BillAdd><VendorRef><FullName>Bayshore Office Products</FullName></VendorRef><RefNumber>B-7</RefNumber>"
        "<ExpenseLineAdd><AccountRef><FullName>Office Supplies</FullName></AccountRef><Amount>40.00</Amount></ExpenseLineAdd>"
        "<ItemLineAdd><ItemRef><FullName>Consulting</FullName></ItemRef><Quantity>2</Quantity><Cost>10.00</Cost></ItemLineAdd>"
        "</BillAdd></BillAddRq>");
    ASSERT_THAT(bill, HasSubstr("statusCode=\"0\"")) << bill;
    EXPECT_EQ(Element(bill, "AmountDue"), "60.00");
    const std::string check = chain.Socket(
        "<BillPaymentCheckAddRq><BillPaymentCheckAdd><PayeeEntityRef><FullName>Bayshore Office Products</FullName>"
        "</PayeeEntityRef><BankAccountRef><FullName>Checking</FullName></BankAccountRef><AppliedToTxnAdd><TxnID>" +
        Element(bill, "TxnID") + "</TxnID><PaymentAmount>60.00</PaymentAmount></AppliedToTxnAdd></BillPaymentCheckAdd>"
        "</BillPaymentCheckAddRq><BillQueryRq><TxnID>" + Element(bill, "TxnID") + "</TxnID></BillQueryRq>");
    EXPECT_THAT(check, HasSubstr("<TxnType>Bill</TxnType>")) << check;
    EXPECT_EQ(Element(check, "IsPaid"), "true");
}

TEST(QboProgramTest, AListModAChequeAndJournalEntriesReachTheStandIn) {
    QboChain chain;
    chain.Start();
    const std::string terms = chain.Socket("<StandardTermsQueryRq><FullName>Net 30</FullName></StandardTermsQueryRq>");
    ASSERT_THAT(terms, HasSubstr("statusCode=\"0\"")) << terms;
    const std::string renamed = chain.Socket(
        "<StandardTermsModRq><StandardTermsMod><ListID>" + Element(terms, "ListID") + "</ListID><EditSequence>" +
        Element(terms, "EditSequence") + "</EditSequence><Name>Net 30 days</Name></StandardTermsMod></StandardTermsModRq>"
        "<StandardTermsQueryRq><FullName>Net 30 days</FullName></StandardTermsQueryRq>");
    EXPECT_EQ(Count(renamed, "statusCode=\"0\""), 2u) << renamed;
    EXPECT_EQ(Element(renamed, "StdDueDays", renamed.find("<StandardTermsQueryRs")), Element(terms, "StdDueDays"))
        << "a full update keeps what it does not change";

    const std::string check = chain.Socket(
        "<CheckAddRq><CheckAdd><AccountRef><FullName>Checking</FullName></AccountRef><PayeeEntityRef>"
        "<FullName>Bayshore Office Products</FullName></PayeeEntityRef><RefNumber>5001</RefNumber><ExpenseLineAdd>"
        "<AccountRef><FullName>Office Supplies</FullName></AccountRef><Amount>12.34</Amount></ExpenseLineAdd>"
        "</CheckAdd></CheckAddRq><CheckQueryRq><RefNumber>5001</RefNumber></CheckQueryRq>");
    EXPECT_EQ(Count(check, "statusCode=\"0\""), 2u) << check;
    EXPECT_EQ(Element(check, "Amount", check.find("<CheckQueryRs")), "12.34");

    const auto entry = [](const char* credit) {
        return std::string("<JournalEntryAddRq><JournalEntryAdd><JournalDebitLine><AccountRef><FullName>Office Supplies"
                           "</FullName></AccountRef><Amount>10.00</Amount></JournalDebitLine><JournalCreditLine>"
                           "<AccountRef><FullName>Checking</FullName></AccountRef><Amount>") +
               credit + "</Amount></JournalCreditLine></JournalEntryAdd></JournalEntryAddRq>";
    };
    const std::string journal = chain.Socket(entry("10.00") + entry("9.00"), "continueOnError");
    EXPECT_THAT(journal, HasSubstr("<JournalEntryAddRs statusCode=\"0\"")) << journal;
    EXPECT_THAT(journal, HasSubstr("<JournalEntryAddRs statusCode=\"3180\""));
}

TEST(QboProgramTest, ALostAnswerToACustomerAddMakesOneCustomer) {
    QboChain chain;
    // The proxy needs qbo-serve's port before the gateway starts.
    chain.Start();
    LosingProxy proxy(chain.servePort);
    chain.gateway->Signal(SIGTERM);
    ASSERT_EQ(chain.gateway->Wait(), 0);
    chain.Start2(proxy.Port());
    const std::string added = chain.Socket("<CustomerAddRq><CustomerAdd><Name>Once Only</Name></CustomerAdd></CustomerAddRq>");
    EXPECT_EQ(proxy.Lost(), 1);
    EXPECT_THAT(added, HasSubstr("statusCode=\"0\"")) << added;
    const std::string found = chain.Socket(
        "<CustomerQueryRq><NameFilter><MatchCriterion>StartsWith</MatchCriterion><Name>Once</Name></NameFilter>"
        "</CustomerQueryRq>");
    EXPECT_EQ(Count(found, "<CustomerRet>"), 1u) << found;
}

// A client that never got its answer sends the set again under its ID.
TEST(QboProgramTest, AMessageSetSentAgainByItsIdWritesNothingTwice) {
    QboChain chain;
    chain.Start();
    const std::string set = "<?xml version=\"1.0\"?>\r\n<?qbxml version=\"13.0\"?>\r\n<QBXML>\r\n<QBXMLMsgsRq "
                            "onError=\"stopOnError\" newMessageSetID=\"{8F0C2D1E-0001}\">\r\n<CustomerAddRq><CustomerAdd>"
                            "<Name>Twice Sent</Name></CustomerAdd></CustomerAddRq>\r\n</QBXMLMsgsRq>\r\n</QBXML>\r\n";
    const std::string first = SocketLines(chain.socketPort, set);
    const std::string again = SocketLines(chain.socketPort, set);
    EXPECT_THAT(first, HasSubstr("statusCode=\"0\"")) << first;
    EXPECT_EQ(Element(again, "ListID"), Element(first, "ListID")) << again;
    const std::string found = chain.Socket("<CustomerQueryRq><FullName>Twice Sent</FullName></CustomerQueryRq>");
    EXPECT_EQ(Count(found, "<CustomerRet>"), 1u) << found;
}

TEST(QboProgramTest, ThrottlingExpiryAndRevocationOfTheTokens) {
    QboChain chain;
    chain.Start();
    const std::string query = "<CustomerQueryRq><FullName>Abercrombie Hardware</FullName></CustomerQueryRq>";
    ASSERT_THAT(chain.Socket(query), HasSubstr("statusCode=\"0\""));
    struct stat info {};
    ASSERT_EQ(stat((chain.env.scratch / "qbo-token.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_NE(chain.StoredRefreshToken(), chain.firstRefresh) << "the refresh rotated the token";

    chain.Admin("throttle?count=2");
    EXPECT_THAT(chain.Socket(query), HasSubstr("statusCode=\"0\""));

    const std::string before = chain.StoredRefreshToken();
    chain.Admin("expire-access-tokens");
    EXPECT_THAT(chain.Socket(query), HasSubstr("statusCode=\"0\""));
    EXPECT_NE(chain.StoredRefreshToken(), before);
    ASSERT_EQ(stat((chain.env.scratch / "qbo-token.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    chain.Admin("revoke-tokens");
    chain.Admin("expire-access-tokens");
    const std::string refused = chain.Socket(query);
    EXPECT_THAT(refused, HasSubstr("ERROR: 1046")) << refused;
    const std::string line = "QuickBooks Online refused the stored authorization (invalid_grant): it expired or was "
                             "revoked; run tarn-server -qbo-connect again";
    EXPECT_TRUE(chain.gateway->WaitFor([&] { return chain.gateway->Out().find(line) != std::string::npos; }))
        << chain.gateway->Out();
    GatewayProcess status(chain.env, {"-ini", chain.ini, "-status"});
    ASSERT_EQ(status.Wait(), 0) << status.Err();
    EXPECT_THAT(status.Out(), HasSubstr("back end link: QuickBooks Online refused the stored authorization"));

    const std::string logs = chain.Logs() + status.Out();
    for (const std::string& secret : {chain.firstRefresh, before, chain.StoredRefreshToken(), std::string(kSecret),
                                      std::string("Bearer"), std::string("eyJ")})
        EXPECT_THAT(logs, Not(HasSubstr(secret)));
}

TEST(QboProgramTest, QboConnectCompletesWithTheBrowserPlayedByTheTest) {
    QboChain chain;
    chain.Start();
    const int redirectPort = FreePort();
    const std::string redirect = "http://127.0.0.1:" + std::to_string(redirectPort) + "/callback";
    IniFile(chain.ini).Write("QBO", "RedirectURL", redirect);
    std::filesystem::remove(chain.env.scratch / "qbo-token.json");
    GatewayProcess connect(chain.env, {"-ini", chain.ini, "-qbo-connect"});
    std::smatch address;
    const std::regex printed("http://127\\.0\\.0\\.1:[0-9]+(/connect/oauth2\\?[^\\s]+)");
    ASSERT_TRUE(connect.WaitFor([&] {
        const std::string out = connect.Out();
        return out.find("Waiting") != std::string::npos && std::regex_search(out, address, printed);
    })) << connect.Out() << connect.Err();
    const std::string out = connect.Out();
    std::regex_search(out, address, printed);
    // The consent page grants at once and sends the browser back.
    const HttpAnswer consent = Http(chain.servePort, "GET", address[1].str());
    ASSERT_EQ(consent.Status, 302) << consent.Body;
    std::smatch location;
    ASSERT_TRUE(std::regex_search(consent.Headers, location, std::regex("[Ll]ocation: http://127\\.0\\.0\\.1:[0-9]+(/[^\r\n]*)")));
    const HttpAnswer back = Http(redirectPort, "GET", location[1].str());
    EXPECT_EQ(back.Status, 200);
    ASSERT_EQ(connect.Wait(), 0) << connect.Err();
    EXPECT_THAT(connect.Out(), HasSubstr("QuickBooks Online company " + chain.realm + " is connected"));
    struct stat info {};
    ASSERT_EQ(stat((chain.env.scratch / "qbo-token.json").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_THAT(connect.Out(), Not(HasSubstr(chain.StoredRefreshToken())));
    // The running gateway takes the new token.
    EXPECT_THAT(chain.Socket("<CustomerQueryRq><FullName>Abercrombie Hardware</FullName></CustomerQueryRq>"),
                HasSubstr("statusCode=\"0\""));
}

}  // namespace
}  // namespace tarn::test
