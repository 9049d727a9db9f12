// The stand-in over HTTP on loopback, as a gateway reaches it.
#include "qbosim/QboHttpServer.h"

#include <curl/curl.h>

#include "QboFixture.h"

namespace tarn::test {
namespace {

struct HttpAnswer {
    long Status = 0;
    std::string Body;
    std::string Headers;
};

size_t Append(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

HttpAnswer Fetch(const std::string& url, const std::string& post = "", const std::vector<std::string>& headers = {},
                 const std::string& user = "") {
    HttpAnswer answer;
    CURL* curl = curl_easy_init();
    curl_slist* list = nullptr;
    for (const std::string& header : headers) list = curl_slist_append(list, header.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer.Body);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &answer.Headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 60L);
    if (!user.empty()) curl_easy_setopt(curl, CURLOPT_USERPWD, user.c_str());
    if (!post.empty()) curl_easy_setopt(curl, CURLOPT_POSTFIELDS, post.c_str());
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &answer.Status);
    curl_slist_free_all(list);
    curl_easy_cleanup(curl);
    return answer;
}

std::string Escape(const std::string& text) {
    char* escaped = curl_easy_escape(nullptr, text.c_str(), static_cast<int>(text.size()));
    std::string out = escaped;
    curl_free(escaped);
    return out;
}

class QboHttpServerTest : public QboFixture {
protected:
    QboHttpServerTest() : server(*service, "127.0.0.1", 0) { base = "http://127.0.0.1:" + std::to_string(server.Port()); }

    QboHttpServer server;
    std::string base;
};

TEST_F(QboHttpServerTest, AGatewaysConnectionAndCallsOverHttp) {
    const HttpAnswer redirect = Fetch(base + "/connect/oauth2?client_id=app&response_type=code&scope=" +
                                      Escape("com.intuit.quickbooks.accounting") + "&state=xyz&redirect_uri=" +
                                      Escape("http://localhost:8765/callback"));
    ASSERT_EQ(redirect.Status, 302) << redirect.Body;
    const size_t at = redirect.Headers.find("code=") + 5;
    const std::string code = redirect.Headers.substr(at, redirect.Headers.find('&', at) - at);
    const HttpAnswer tokens =
        Fetch(base + "/oauth2/v1/tokens/bearer",
              "grant_type=authorization_code&code=" + code + "&redirect_uri=" + Escape("http://localhost:8765/callback"),
              {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded"}, "app:secret");
    ASSERT_EQ(tokens.Status, 200) << tokens.Body;
    const std::string bearer = "Authorization: Bearer " + Json::parse(tokens.Body)["access_token"].get<std::string>();

    const std::string api = base + "/v3/company/" + realm;
    const HttpAnswer query = Fetch(api + "/query?minorversion=75&query=" +
                                   Escape("select * from Customer where DisplayName LIKE '%Bakery%'"),
                                   "", {bearer, "Accept: application/json"});
    ASSERT_EQ(query.Status, 200) << query.Body;
    EXPECT_NE(query.Headers.find("application/json"), std::string::npos);
    EXPECT_EQ(Json::parse(query.Body)["QueryResponse"]["Customer"][0]["DisplayName"], "Baker Street Bakery");

    const HttpAnswer made = Fetch(api + "/customer?requestid=c1&minorversion=75", R"({"DisplayName":"Acme Ltd"})",
                                  {bearer, "Content-Type: application/json"});
    EXPECT_EQ(made.Status, 200) << made.Body;
    const HttpAnswer duplicate = Fetch(api + "/customer?minorversion=75", R"({"DisplayName":"Acme Ltd"})",
                                       {bearer, "Content-Type: application/json"});
    EXPECT_EQ(duplicate.Status, 400);
    EXPECT_EQ(Json::parse(duplicate.Body)["Fault"]["Error"][0]["code"], "6240");
    EXPECT_EQ(Fetch(api + "/companyinfo/" + realm).Status, 401);
    EXPECT_EQ(Fetch(base + "/nothing/here").Status, 404);
}

TEST_F(QboHttpServerTest, ATooLargeBodyIsRefused) {
    const HttpAnswer refused = Fetch(base + "/v3/company/" + realm + "/batch", std::string(QboHttpServer::MaxBody + 1, 'x'),
                                     {"Content-Type: application/json"});
    EXPECT_EQ(refused.Status, 413);
}

TEST(QboHttpServerAddressTest, OnlyLoopbackIsServed) {
    ScratchFolder folder;
    std::ostringstream out, err;
    std::istringstream in;
    ASSERT_EQ(QbSimTool::Run({"create", folder / "C.QBW"}, in, out, err), 0);
    auto file = CompanyFile::Open(folder / "C.QBW");
    QboService service(*file, {"1", "", "", {}}, [] { return int64_t{0}; });
    for (const char* address : {"0.0.0.0", "192.0.2.1", "example.com"})
        EXPECT_THROW(QboHttpServer(service, address, 0), std::runtime_error) << address;
    QboHttpServer v6(service, "::1", 0);
    EXPECT_GT(v6.Port(), 0);
}

}  // namespace
}  // namespace tarn::test
