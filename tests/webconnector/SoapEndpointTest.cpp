#include <gtest/gtest.h>

#include <curl/curl.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "support/ScratchFolder.h"
#include "wcclient/SoapHttpClient.h"
#include "webconnector/SoapEndpoint.h"
#include "webconnector/TestCertificate.h"

namespace tarn {
namespace {

struct HttpAnswer {
    long status = 0;
    std::string body;
};

size_t Collect(char* data, size_t size, size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

// One plain HTTP exchange with curl (nullptr body: GET, or `method`).
HttpAnswer Exchange(const std::string& url, const std::string* body, const char* method = nullptr) {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    if (method != nullptr) curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (method != nullptr && std::string(method) == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
    if (body) {
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.body);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 20L);
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.status);
    curl_easy_cleanup(curl);
    return answer;
}

// The endpoint on the test's loop; clients run on threads of their own
// while the loop runs here until they are done.
class SoapEndpointTest : public ::testing::Test {
protected:
    std::unique_ptr<SoapEndpoint> Start(SoapEndpoint::Options options = {}) {
        options.Address = "127.0.0.1";
        options.Path = "/qbwc";
        options.MaxBody = 4096;
        auto endpoint = std::make_unique<SoapEndpoint>(loop, options, [this](std::string body, SoapEndpoint::Respond respond) {
            ++calls;
            if (body == "hold") {
                held.push_back(std::move(respond));
            } else {
                respond(200, "echo:" + body);
            }
        });
        base = "://127.0.0.1:" + std::to_string(endpoint->Port()) + "/qbwc";
        return endpoint;
    }

    // Runs the loop until the client's thread has its result; a short timer
    // wakes the loop to look, as the thread's end is no event of the loop.
    template <typename T>
    T Serve(std::future<T> result) {
        Timer look(loop, 5, true);
        loop.RunUntil([&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; },
                      loop.GetClock().Monotonic() + std::chrono::seconds(30));
        return result.get();
    }

    EventLoop loop;
    std::string base;
    int calls = 0;
    std::vector<SoapEndpoint::Respond> held;
};

TEST_F(SoapEndpointTest, PostsToThePathAreHandledAndEverythingElseIsRefusedWithItsStatus) {
    auto endpoint = Start();
    const std::string small = "<x/>";
    const std::string large(5000, 'a');
    const struct {
        std::string url;
        const std::string* body;
        long status;
    } cases[] = {
        {"http" + base, &small, 200},
        {"http" + base + "/other", &small, 404},
        {"http://127.0.0.1:" + std::to_string(endpoint->Port()) + "/", &small, 404},
        {"http" + base, nullptr, 405},
        {"http" + base, &large, 413},
    };
    for (const auto& c : cases) {
        HttpAnswer answer = Serve(std::async(std::launch::async, [&] { return Exchange(c.url, c.body); }));
        EXPECT_EQ(answer.status, c.status) << c.url;
        if (c.status == 200) {
            EXPECT_EQ(answer.body, "echo:<x/>");
        }
    }
    EXPECT_EQ(calls, 1);
}

TEST_F(SoapEndpointTest, AGetOfThePathAnswersItsPageAndTheWsdlOnAskingAndNeverReachesTheHandler) {
    SoapEndpoint::Options options;
    options.GetPages = [](bool wsdl) {
        return wsdl ? SoapEndpoint::Page{"text/xml", "the wsdl"} : SoapEndpoint::Page{"text/html", "the page"};
    };
    auto endpoint = Start(options);
    const struct {
        std::string url;
        const char* method;
        long status;
        const char* body;
    } cases[] = {
        {"http" + base, nullptr, 200, "the page"},
        {"http" + base + "?wsdl", nullptr, 200, "the wsdl"},
        {"http" + base + "?WSDL", nullptr, 200, "the wsdl"},
        {"http" + base, "HEAD", 200, ""},
        {"http" + base + "/other", nullptr, 404, "Not Found\n"},
        {"http" + base, "PUT", 405, "Only POST is served here\n"},
        {"http" + base, "DELETE", 405, "Only POST is served here\n"},
    };
    for (const auto& c : cases) {
        HttpAnswer answer = Serve(std::async(std::launch::async, [&] { return Exchange(c.url, nullptr, c.method); }));
        EXPECT_EQ(answer.status, c.status) << c.url << " " << (c.method ? c.method : "GET");
        EXPECT_EQ(answer.body, c.body) << c.url;
    }
    EXPECT_EQ(calls, 0);
}

TEST_F(SoapEndpointTest, AHeldCallLetsOtherCallsBeServedAndIsAnsweredWhenItsAnswerComes) {
    auto endpoint = Start();
    const std::string hold = "hold", quick = "quick";
    auto first = std::async(std::launch::async, [&] { return Exchange("http" + base, &hold); });
    loop.RunUntil([&] { return !held.empty(); }, loop.GetClock().Monotonic() + std::chrono::seconds(10));
    ASSERT_EQ(held.size(), 1u);
    EXPECT_EQ(Serve(std::async(std::launch::async, [&] { return Exchange("http" + base, &quick); })).body, "echo:quick");
    EXPECT_NE(first.wait_for(std::chrono::milliseconds(0)), std::future_status::ready);
    held.front()(200, "at last");
    EXPECT_EQ(Serve(std::move(first)).body, "at last");
}

TEST_F(SoapEndpointTest, StoppingAnswersAHeldCallWith503) {
    auto endpoint = Start();
    const std::string hold = "hold";
    auto first = std::async(std::launch::async, [&] { return Exchange("http" + base, &hold); });
    loop.RunUntil([&] { return !held.empty(); }, loop.GetClock().Monotonic() + std::chrono::seconds(10));
    endpoint.reset();
    loop.RunFor(std::chrono::milliseconds(10));
    EXPECT_EQ(first.get().status, 503);
    held.front()(200, "too late");  // its endpoint is gone: nothing happens
}

TEST_F(SoapEndpointTest, HttpsWithACertificateTheClientTrusts) {
    test::ScratchFolder folder;
    SoapEndpoint::Options options;
    ASSERT_TRUE(test::WithTestCertificate(folder, options));
    auto endpoint = Start(options);
    const std::string body = SoapCodec::StringResult("serverVersion", "1");
    auto trusted = std::async(std::launch::async, [&] {
        SoapHttpClient client("https" + base, folder / "cert.pem", 20);
        return client.Call(SoapCall{"serverVersion", {}});
    });
    try {
        Serve(std::move(trusted));
        ADD_FAILURE() << "the echo is no SOAP answer";
    } catch (const SoapFault& fault) {
        // The TLS exchange worked: what came back was the handler's echo.
        EXPECT_EQ(fault.Code, "Client");
    }
    auto untrusted = std::async(std::launch::async, [&] {
        SoapHttpClient client("https" + base, "", 20);
        return client.Call(SoapCall{"serverVersion", {}});
    });
    EXPECT_THROW(Serve(std::move(untrusted)), std::runtime_error);
}

TEST(SoapHttpClientTest, PlainHttpIsRefusedForAnyHostButThisMachine) {
    EXPECT_THROW(SoapHttpClient("http://books.example.com/qbwc", "", 1), std::runtime_error);
    EXPECT_NO_THROW(SoapHttpClient("http://localhost:8443/qbwc", "", 1));
    EXPECT_NO_THROW(SoapHttpClient("https://books.example.com/qbwc", "", 1));
}

}  // namespace
}  // namespace tarn
