// The stand-in over HTTP on loopback, as a gateway reaches it.
#include "qbosim/QboHttpServer.h"

#include "HttpFetch.h"
#include "QboFixture.h"

namespace tarn::test {
namespace {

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
