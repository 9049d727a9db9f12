// The endpoint against peers that do not play fair: idle and slow
// connections, many connections from one address, bodies nobody vouches for,
// ambiguous lengths, held calls whose client went, old TLS.
#include <gtest/gtest.h>

#include <gnutls/gnutls.h>

#include <future>

#include <memory>
#include <string>
#include <vector>

#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "support/RawConnection.h"
#include "support/ScratchFolder.h"
#include "webconnector/SoapEndpoint.h"
#include "webconnector/TestCertificate.h"

namespace tarn {
namespace {

using namespace std::chrono_literals;
using test::RawConnection;

std::string Post(const std::string& body, const std::string& extraHeaders = "") {
    return "POST /qbwc HTTP/1.1\r\nHost: localhost\r\nContent-Type: text/xml\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n" + extraHeaders + "\r\n" + body;
}

class SoapEndpointLimitsTest : public ::testing::Test {
protected:
    std::unique_ptr<SoapEndpoint> Start(SoapEndpoint::Options options) {
        options.Address = "127.0.0.1";
        options.Path = "/qbwc";
        if (options.MaxBody == 0) options.MaxBody = 1 << 20;
        auto endpoint = std::make_unique<SoapEndpoint>(loop, options, [this](std::string body, SoapEndpoint::Respond respond) {
            if (body == "hold") {
                respond.OnLost([this] { ++lost; });
                held.push_back(std::move(respond));
            } else {
                respond(200, "echo:" + std::to_string(body.size()) + ":" + body.substr(0, 16));
            }
        });
        port = endpoint->Port();
        return endpoint;
    }

    // Runs the loop until `done` (looked at every few milliseconds) or `limit`.
    bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 10s) {
        Timer look(loop, 5, true);
        return loop.RunUntil(done, loop.GetClock().Monotonic() + limit);
    }

    // One whole exchange from `source`: the answer, "" if none came.
    std::string Ask(const std::string& request, const std::string& source = "127.0.0.1") {
        RawConnection client(source, port);
        if (!client.Send(request)) return "";
        RunUntil([&] { return client.Drain() || client.WholeAnswer(); });
        RunUntil([&] { return client.Drain(); }, 50ms);
        return client.Received();
    }

    EventLoop loop;
    int port = 0;
    int lost = 0;
    std::vector<SoapEndpoint::Respond> held;
};

TEST_F(SoapEndpointLimitsTest, IdleAndHalfSentConnectionsAreClosedAfterTheHeaderTimeAndOthersAreServedMeanwhile) {
    SoapEndpoint::Options options;
    options.HeaderTime = 400ms;
    options.PerPeerLimit = 64;
    auto endpoint = Start(options);
    std::vector<std::unique_ptr<RawConnection>> slow;
    for (int i = 0; i < 40; ++i) {
        slow.push_back(std::make_unique<RawConnection>("127.0.0.2", port));
        if (i % 2 == 0) slow.back()->Send("POST /qbwc HTTP/1.1\r\nHost: x\r\n");  // half a header
    }
    EXPECT_NE(Ask(Post("<x/>")).find("echo:4:<x/>"), std::string::npos);
    // A header that trickles in, a line at a time, is no better than none.
    RawConnection trickle("127.0.0.3", port);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(RunUntil([&] {
        trickle.Send("X-Slow: 1\r\n");
        bool all = trickle.Drain();
        for (auto& connection : slow) all = connection->Drain() && all;
        return all;
    }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 3s);
    RunUntil([&] { return endpoint->Connections() == 0; }, 2s);
    EXPECT_EQ(endpoint->Connections(), 0u);
}

TEST_F(SoapEndpointLimitsTest, ABodyBelowTheMinimumRateIsClosedAndOneAtTheRateIsRead) {
    SoapEndpoint::Options options;
    options.HeaderTime = 300ms;
    options.MinBodyRate = 1000;
    auto endpoint = Start(options);
    RawConnection slow("127.0.0.1", port);
    RawConnection steady("127.0.0.1", port);
    const std::string body(2000, 'b');
    slow.Send("POST /qbwc HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n");
    steady.Send("POST /qbwc HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n");
    size_t sentSlow = 0, sentSteady = 0;
    const auto start = std::chrono::steady_clock::now();
    RunUntil([&] {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (sentSlow < body.size() && sentSlow < seconds * 100) sentSlow += slow.Send("b") ? 1 : 0;
        const size_t due = std::min(body.size(), static_cast<size_t>(seconds * 3000));
        if (due > sentSteady && steady.Send(body.substr(sentSteady, due - sentSteady))) sentSteady = due;
        steady.Drain();
        return slow.Drain() && steady.Received().find("echo:2000") != std::string::npos;
    });
    EXPECT_TRUE(slow.Drain()) << "a body at 100 bytes a second was not closed";
    EXPECT_EQ(slow.Received(), "");
    EXPECT_NE(steady.Received().find("echo:2000"), std::string::npos) << steady.Received();
}

TEST_F(SoapEndpointLimitsTest, OneAddressGetsAtMostItsShareOfConnections) {
    SoapEndpoint::Options options;
    options.PerPeerLimit = 4;
    auto endpoint = Start(options);
    std::vector<std::unique_ptr<RawConnection>> hog;
    for (int i = 0; i < 12; ++i) hog.push_back(std::make_unique<RawConnection>("127.0.0.2", port));
    RunUntil([&] { return endpoint->Connections() >= 4 && hog.back()->Drain(); }, 2s);
    int refused = 0;
    for (auto& connection : hog) refused += connection->Drain() ? 1 : 0;
    EXPECT_EQ(refused, 8);
    EXPECT_NE(Ask(Post("<x/>")).find("echo:4:<x/>"), std::string::npos);
}

// libmicrohttpd removes its listening socket from its event set at the
// connection limit and puts it back only on a later pass; with nothing else
// to wake it, the endpoint stayed deaf once the connections that filled it closed.
TEST_F(SoapEndpointLimitsTest, ConnectionsThatFilledTheLimitFreeTheirPlacesWhenTheyClose) {
    SoapEndpoint::Options options;
    options.ConnectionLimit = 16;
    options.PerPeerLimit = 64;
    auto endpoint = Start(options);
    for (int round = 0; round < 2; ++round) {
        std::vector<std::unique_ptr<RawConnection>> filling;
        for (int i = 0; i < 32; ++i) {
            filling.push_back(std::make_unique<RawConnection>("127.0.0.2", port));
            filling.back()->Send("POST /qbwc HTTP/1.1\r\nHost: x\r\n");
        }
        RunUntil([&] { return endpoint->Connections() == 16; }, 2s);
        ASSERT_EQ(endpoint->Connections(), 16u);
        filling.clear();
        const auto closed = std::chrono::steady_clock::now();
        EXPECT_NE(Ask(Post("<x/>")).find("echo:4:<x/>"), std::string::npos) << "round " << round;
        EXPECT_LT(std::chrono::steady_clock::now() - closed, 3s) << "round " << round;  // not the header time
    }
}

TEST_F(SoapEndpointLimitsTest, AHeldCallWhoseClientClosedIsLostAtOnceAndItsPlaceFreed) {
    auto endpoint = Start({});
    RawConnection client("127.0.0.1", port);
    client.Send(Post("hold"));
    ASSERT_TRUE(RunUntil([&] { return held.size() == 1; }));
    EXPECT_TRUE(held.front().Open());
    EXPECT_EQ(held.front().Peer(), "127.0.0.1");
    client.Close();
    EXPECT_TRUE(RunUntil([&] { return lost == 1 && endpoint->Connections() == 0; }, 2s));
    EXPECT_FALSE(held.front().Open());
    held.front()(200, "too late");  // nothing happens
    RunUntil([] { return false; }, 50ms);
    EXPECT_EQ(lost, 1);
}

TEST_F(SoapEndpointLimitsTest, ABodyPastTheSmallLimitIsReadOnlyWhenItsHeadVouchesForIt) {
    SoapEndpoint::Options options;
    options.SmallBody = 1024;
    options.MaxBody = 100000;
    std::vector<std::string> tooLarge;
    options.MayGrow = [](std::string_view head) { return head.find("TICKET") != std::string_view::npos; };
    options.LargeExpected = [] { return true; };
    options.TooLarge = [&](std::string_view head) { tooLarge.emplace_back(head.substr(0, 6)); };
    auto endpoint = Start(options);
    const struct {
        std::string body;
        std::string answer;
    } cases[] = {
        {std::string(1024, 'a'), "echo:1024:"},
        {std::string(5000, 'a'), " 413 "},
        {"TICKET" + std::string(50000, 'a'), "echo:50006:TICKET"},
        {"TICKET" + std::string(200000, 'a'), " 413 "},
        {std::string(200000, 'a'), ""},  // announced past MaxBody: closed unread
    };
    for (const auto& c : cases) {
        const std::string answer = Ask(Post(c.body));
        if (c.answer.empty()) {
            EXPECT_EQ(answer, "");
        } else {
            EXPECT_NE(answer.find(c.answer), std::string::npos) << c.body.size() << ": " << answer;
        }
    }
    EXPECT_EQ(tooLarge, std::vector<std::string>{"TICKET"});
}

TEST_F(SoapEndpointLimitsTest, ARequestWithAnAmbiguousLengthIsRefusedWith400AndItsConnectionClosed) {
    auto endpoint = Start({});
    const struct {
        const char* what;
        std::string request;
        const char* status;
    } cases[] = {
        {"two different lengths", Post("<x/>", "Content-Length: 40\r\n"), "HTTP/1.1 400 "},
        {"a length and chunks", Post("<x/>", "Transfer-Encoding: chunked\r\n"), "HTTP/1.1 400 "},
        {"the same length twice", Post("<x/>", "Content-Length: 4\r\n"), "HTTP/1.1 200 "},
    };
    for (const auto& c : cases) {
        RawConnection client("127.0.0.1", port);
        client.Send(c.request + "POST /qbwc HTTP/1.1\r\nHost: x\r\nContent-Length: 4\r\n\r\n<y/>");
        RunUntil([&] { return client.Drain(); }, std::string(c.status).find("400") != std::string::npos ? 5s : 300ms);
        EXPECT_EQ(client.Received().rfind(c.status, 0), 0u) << c.what << ": " << client.Received();
        if (std::string(c.status).find("400") != std::string::npos) {
            EXPECT_TRUE(client.Drain()) << c.what << ": not closed";
            EXPECT_EQ(client.Received().find("echo:"), std::string::npos) << c.what << ": the smuggled request was served";
        }
    }
}

// A TLS client that offers only `priorities`.
class TlsClient {
public:
    static bool Handshake(int port, const std::string& priorities) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        timeval limit{10, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            close(fd);
            return false;
        }
        gnutls_certificate_credentials_t credentials;
        gnutls_certificate_allocate_credentials(&credentials);
        gnutls_session_t session;
        gnutls_init(&session, GNUTLS_CLIENT);
        bool ok = gnutls_priority_set_direct(session, priorities.c_str(), nullptr) == GNUTLS_E_SUCCESS;
        gnutls_credentials_set(session, GNUTLS_CRD_CERTIFICATE, credentials);
        gnutls_transport_set_int(session, fd);
        int result = 0;
        do {
            result = gnutls_handshake(session);
        } while (result < 0 && gnutls_error_is_fatal(result) == 0);
        ok = ok && result == GNUTLS_E_SUCCESS;
        gnutls_deinit(session);
        gnutls_certificate_free_credentials(credentials);
        close(fd);
        return ok;
    }
};

TEST_F(SoapEndpointLimitsTest, HttpsOffersTls12And13OnlyAndNoSuiteWithSha1) {
    test::ScratchFolder folder;
    SoapEndpoint::Options options;
    ASSERT_TRUE(test::WithTestCertificate(folder, options));
    auto endpoint = Start(options);
    const struct {
        const char* offer;
        bool accepted;
    } cases[] = {
        {"NORMAL:-VERS-ALL:+VERS-TLS1.3", true},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.2", true},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.1", false},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.0", false},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-CBC:+AES-256-CBC:-MAC-ALL:+SHA1", false},
        {"NORMAL:-VERS-ALL:+VERS-TLS1.2:-CIPHER-ALL:+AES-128-GCM:-MAC-ALL:+AEAD", true},
    };
    for (const auto& c : cases) {
        auto result = std::async(std::launch::async, [&] { return TlsClient::Handshake(port, c.offer); });
        RunUntil([&] { return result.wait_for(0s) == std::future_status::ready; });
        EXPECT_EQ(result.get(), c.accepted) << c.offer;
    }
}

}  // namespace
}  // namespace tarn
