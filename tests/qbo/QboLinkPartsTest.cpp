// The parts of the QuickBooks Online link below the translation: HTTP on the
// event loop, the [QBO] addresses, the token file, -qbo-token and
// -qbo-connect against a token endpoint played by the test.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <sstream>

#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "qbo/CurlTransport.h"
#include "qbo/QboAdmin.h"
#include "qbo/QboSettings.h"
#include "qbo/QboTokenFile.h"
#include "qbo/ScriptedHttp.h"
#include "qbo/TestHttpServer.h"
#include "support/ListeningPort.h"
#include "support/ScratchFolder.h"

namespace tarn {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using test::TestHttpServer;

// Output another thread may read while it is written.
class SharedText : public std::streambuf {
public:
    std::string Text() {
        std::lock_guard<std::mutex> lock(mutex_);
        return text_;
    }

protected:
    int overflow(int c) override {
        if (c == EOF) return 0;
        std::lock_guard<std::mutex> lock(mutex_);
        text_ += static_cast<char>(c);
        return c;
    }
    std::streamsize xsputn(const char* data, std::streamsize size) override {
        std::lock_guard<std::mutex> lock(mutex_);
        text_.append(data, static_cast<size_t>(size));
        return size;
    }

private:
    std::mutex mutex_;
    std::string text_;
};

// One GET on a loopback port, as a browser sends it; the reply as it came.
std::string LoopbackGet(int port, const std::string& target) {
    const int fd = test::ConnectLoopback(port, 10);
    if (fd < 0) return {};
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    (void)!write(fd, request.data(), request.size());
    std::string reply;
    char buffer[4096];
    for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;) reply.append(buffer, static_cast<size_t>(got));
    close(fd);
    return reply;
}

TEST(CurlTransportTest, TheLoopRunsWhileAnAnswerIsAwaited) {
    TestHttpServer server([](const TestHttpServer::Seen& seen) {
        TestHttpServer::Reply reply;
        reply.Status = 429;
        reply.Body = "{\"echo\":\"" + seen.Method + " " + seen.Body + "\"}";
        reply.Headers = {{"Retry-After", "5"}};
        reply.Delay = std::chrono::milliseconds(300);
        return reply;
    });
    EventLoop loop;
    CurlTransport http(loop);
    int ticks = 0;
    Timer tick(loop, 20, true, [&] { ++ticks; });
    HttpRequest request;
    request.Method = "POST";
    request.Url = server.Url("/v3/company/1/customer");
    request.Headers = {"Content-Type: application/json"};
    request.Body = "{}";
    const HttpResponse response = http.Send(request, loop.GetClock().Monotonic() + std::chrono::seconds(30));
    EXPECT_EQ(response.Status, 429);
    EXPECT_EQ(response.RetryAfter, "5");
    EXPECT_EQ(response.Body, "{\"echo\":\"POST {}\"}");
    EXPECT_GE(ticks, 3) << "the loop's timers ran during the transfer";
}

TEST(CurlTransportTest, AnAnswerNotInByTheDeadlineIsAbandoned) {
    TestHttpServer server([](const TestHttpServer::Seen&) {
        TestHttpServer::Reply reply;
        reply.Delay = std::chrono::milliseconds(1500);
        return reply;
    });
    EventLoop loop;
    CurlTransport http(loop);
    HttpRequest request;
    request.Url = server.Url("/slow");
    const auto started = std::chrono::steady_clock::now();
    const HttpResponse response = http.Send(request, loop.GetClock().Monotonic() + std::chrono::milliseconds(200));
    EXPECT_FALSE(response.Answered());
    EXPECT_THAT(response.TransportError, HasSubstr("no answer"));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(2500));
}

TEST(QboSettingsTest, PlainHttpIsTakenOnlyForThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"https://quickbooks.api.intuit.com", true},  {"http://127.0.0.1:8080", true},
        {"http://localhost/v3", true},                {"http://[::1]:99", true},
        {"http://quickbooks.api.intuit.com", false},  {"http://127.0.0.1.example.com", false},
        {"http://user@evil.example:80@x", false},     {"ftp://127.0.0.1", false},
        {"", false},
    };
    for (auto [url, allowed] : cases) EXPECT_EQ(QboSettings::IsAllowedUrl(url), allowed) << url;
}

TEST(QboSettingsTest, DefaultsAndTheTokenFileBesideTheSettings) {
    test::ScratchFolder scratch;
    const std::string ini = scratch.Write("trn.ini", "[QBO]\r\nMinorVersion=abc\r\nResponseSeconds=5\r\n"
                                                      "ApiURL=http://127.0.0.1:9/\r\n");
    const QboSettings settings = QboSettings::Load(ini);
    EXPECT_EQ(settings.MinorVersion, 75);
    EXPECT_EQ(settings.ResponseSeconds, 5);
    EXPECT_EQ(settings.ApiURL, "http://127.0.0.1:9");
    EXPECT_EQ(settings.TokenFile, scratch / "qbo-token.json");
    EXPECT_EQ(settings.AddressProblem(), "");
    QboSettings remote = settings;
    remote.TokenURL = "http://oauth.example.com/token";
    EXPECT_THAT(remote.AddressProblem(), HasSubstr("[QBO] TokenURL=http://oauth.example.com/token is refused"));
}

TEST(QboTokenFileTest, WrittenWholeWithMode0600WhateverTheUmask) {
    test::ScratchFolder scratch;
    const mode_t saved = umask(0);
    QboTokenFile file(scratch / "qbo-token.json");
    file.Save({"123", "first"});
    file.Save({"123", "second"});
    umask(saved);
    struct stat info {};
    ASSERT_EQ(stat(file.Path().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(file.Load()->RefreshToken, "second");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch.Path()), {}), 1) << "no temporary file is left";
}

TEST(QboAdminTest, QboTokenStoresTheTokenAndRealmWithoutShowingIt) {
    test::ScratchFolder scratch;
    const std::string ini = scratch.Write("trn.ini", "[QBO]\r\nClientID=app\r\n");
    std::istringstream in("AB11570127472xkApQcsuq\n");
    std::ostringstream out, err;
    EXPECT_EQ(QboAdmin::RunSwitches({"-ini", ini, "-qbo-token", "4620816365"}, in, out, err), 0) << err.str();
    EXPECT_THAT(out.str(), Not(HasSubstr("AB1157")));
    const auto stored = QboTokenFile(scratch / "qbo-token.json").Load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->RealmId, "4620816365");
    EXPECT_EQ(stored->RefreshToken, "AB11570127472xkApQcsuq");
    EXPECT_EQ(QboSettings::Load(ini).RealmID, "4620816365");
    std::istringstream none("");
    EXPECT_EQ(QboAdmin::RunSwitches({"-ini", ini, "-qbo-token", "1"}, none, out, err), 1);
}

TEST(QboAdminTest, QueryValuesAreDecoded) {
    const std::string url = "http://localhost:8765/callback?state=ab%20c&code=Q0%2B1&realmId=123#x";
    EXPECT_EQ(QboAdmin::QueryValue(url, "state"), "ab c");
    EXPECT_EQ(QboAdmin::QueryValue(url, "code"), "Q0+1");
    EXPECT_EQ(QboAdmin::QueryValue(url, "realmId"), "123");
    EXPECT_EQ(QboAdmin::QueryValue(url, "error"), std::nullopt);
}

// The browser's part is played by the test: it reads the address printed,
// and calls the redirect address as Intuit's authorization page would send
// the browser there.
TEST(QboAdminTest, QboConnectTakesTheRedirectOnItsLoopbackListenerAndExchangesTheCode) {
    TestHttpServer tokens([](const TestHttpServer::Seen&) {
        TestHttpServer::Reply reply;
        reply.Body = Fixture("token.json");
        return reply;
    });
    test::ScratchFolder scratch;
    const int port = test::FreePort();
    const std::string redirect = "http://127.0.0.1:" + std::to_string(port) + "/callback";
    const std::string ini = scratch.Write(
        "trn.ini", "[QBO]\r\nClientID=app-id\r\nClientSecretFile=" + scratch.Write("secret", "the-secret\n") +
                       "\r\nTokenURL=" + tokens.Url("/oauth2/v1/tokens/bearer") +
                       "\r\nAuthorizeURL=http://127.0.0.1:1/connect/oauth2\r\nRedirectURL=" + redirect + "\r\n");
    std::istringstream in;
    std::ostringstream err;
    SharedText printedText;
    std::ostream out(&printedText);
    auto connect = std::async(std::launch::async, [&] { return QboAdmin::Connect(ini, in, out, err); });
    std::string printed;
    for (int i = 0; i < 3000 && printed.find("Waiting") == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        printed = printedText.Text();
    }
    const size_t at = printed.find("http://127.0.0.1:1/connect/oauth2?");
    ASSERT_NE(at, std::string::npos) << printed;
    const std::string address = printed.substr(at, printed.find('\n', at) - at);
    EXPECT_EQ(QboAdmin::QueryValue(address, "client_id"), "app-id");
    EXPECT_EQ(QboAdmin::QueryValue(address, "response_type"), "code");
    EXPECT_EQ(QboAdmin::QueryValue(address, "scope"), "com.intuit.quickbooks.accounting");
    EXPECT_EQ(QboAdmin::QueryValue(address, "redirect_uri"), redirect);
    const std::string state = QboAdmin::QueryValue(address, "state").value_or("");
    ASSERT_FALSE(state.empty());
    const std::string reply = LoopbackGet(port, "/callback?code=AB1-the-code&state=" + state + "&realmId=4620816365");
    EXPECT_THAT(reply, HasSubstr("200 OK"));
    ASSERT_EQ(connect.get(), 0) << err.str();
    const auto stored = QboTokenFile(scratch / "qbo-token.json").Load();
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->RealmId, "4620816365");
    EXPECT_EQ(stored->RefreshToken, "AB11570127472xkApQcsuqTXgmXTmslIuWq7qhxlcMWHfC");
    const std::vector<TestHttpServer::Seen> exchange = tokens.Requests();
    ASSERT_EQ(exchange.size(), 1u);
    EXPECT_THAT(exchange[0].Body, HasSubstr("grant_type=authorization_code&code=AB1-the-code&redirect_uri="));
    EXPECT_EQ(exchange[0].Authorization, "Basic YXBwLWlkOnRoZS1zZWNyZXQ=");
    EXPECT_THAT(printedText.Text(), Not(HasSubstr("AB11570127472")));
}

TEST(QboAdminTest, QboConnectRefusesAnAnswerOfAnotherState) {
    test::ScratchFolder scratch;
    const std::string ini = scratch.Write(
        "trn.ini", "[QBO]\r\nClientID=app-id\r\nClientSecretFile=" + scratch.Write("secret", "s\n") +
                       "\r\nRedirectURL=https://books.example.com/callback\r\n");
    std::istringstream in("https://books.example.com/callback?code=x&state=forged&realmId=1\n");
    std::ostringstream out, err;
    EXPECT_EQ(QboAdmin::Connect(ini, in, out, err), 1);
    EXPECT_THAT(err.str(), HasSubstr("does not carry this connection's state"));
    EXPECT_FALSE(QboTokenFile(scratch / "qbo-token.json").Load());
}

}  // namespace
}  // namespace tarn
