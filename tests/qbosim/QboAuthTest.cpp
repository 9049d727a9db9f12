// The token and authorization endpoints and the API's 401, 403 and 429.
#include "QboFixture.h"

namespace tarn::test {
namespace {

using QboAuthTest = QboFixture;

std::string Header(const QboService::Response& response, const std::string& name) {
    for (const auto& [key, value] : response.Headers)
        if (key == name) return value;
    return "<none>";
}

TEST_F(QboAuthTest, TheAuthorizationEndpointRedirectsWithCodeStateAndRealm) {
    const QboService::Response redirect =
        Call("GET", "/connect/oauth2",
             {{"client_id", Client}, {"redirect_uri", "http://localhost:8765/callback"}, {"response_type", "code"},
              {"scope", "com.intuit.quickbooks.accounting"}, {"state", "a b&c"}});
    EXPECT_EQ(redirect.Status, 302);
    const std::string location = Header(redirect, "Location");
    EXPECT_EQ(location.rfind("http://localhost:8765/callback?code=", 0), 0u) << location;
    EXPECT_NE(location.find("&state=a%20b%26c&realmId=9130354335939256"), std::string::npos) << location;

    const QboService::Response refused = Call("GET", "/connect/oauth2", {{"client_id", Client}});
    EXPECT_EQ(refused.Status, 400);
}

TEST_F(QboAuthTest, ACodeGivesTokensOnceAndOnlyForItsRedirect) {
    const std::string code = AuthorizationCode();
    const std::string wrongRedirect = "grant_type=authorization_code&code=" + code + "&redirect_uri=http%3A%2F%2Fother";
    const QboService::Response mismatched = TokenCall(wrongRedirect);
    EXPECT_EQ(mismatched.Status, 400);
    EXPECT_EQ(mismatched.Body, R"({"error":"invalid_grant"})");
    // A refused code is used up, as a code is used once.
    EXPECT_EQ(TokenCall("grant_type=authorization_code&code=" + code +
                        "&redirect_uri=http%3A%2F%2Flocalhost%3A8765%2Fcallback")
                  .Status,
              400);

    Connect();
    EXPECT_FALSE(accessToken.empty());
    const QboService::Response tokens =
        TokenCall("grant_type=refresh_token&refresh_token=" + refreshToken);
    const Json refreshed = Json::parse(tokens.Body);
    EXPECT_EQ(refreshed["token_type"], "bearer");
    EXPECT_EQ(refreshed["expires_in"], 3600);
    EXPECT_EQ(refreshed["x_refresh_token_expires_in"], 8726400);
    EXPECT_NE(refreshed["refresh_token"], refreshToken);
}

TEST_F(QboAuthTest, ARefreshTokenRotatesAndTheOldOneIsRefused) {
    Connect();
    const Json first = Json::parse(TokenCall("grant_type=refresh_token&refresh_token=" + refreshToken).Body);
    const QboService::Response again = TokenCall("grant_type=refresh_token&refresh_token=" + refreshToken);
    EXPECT_EQ(again.Status, 400);
    EXPECT_EQ(again.Body, R"({"error":"invalid_grant"})");
    const QboService::Response next =
        TokenCall("grant_type=refresh_token&refresh_token=" + first["refresh_token"].get<std::string>());
    EXPECT_EQ(next.Status, 200) << next.Body;
    // Another client cannot use it, and an unknown one is no grant.
    const Json latest = Json::parse(next.Body);
    EXPECT_EQ(TokenCall("grant_type=refresh_token&refresh_token=" + latest["refresh_token"].get<std::string>(),
                        "another-client")
                  .Status,
              400);
    EXPECT_EQ(TokenCall("grant_type=refresh_token&refresh_token=AB11unknown").Status, 400);
}

TEST_F(QboAuthTest, RevokedTokensGiveInvalidGrantAndUnauthorizedCalls) {
    Connect();
    EXPECT_EQ(Call("POST", "/admin/revoke-tokens").Status, 200);
    EXPECT_EQ(TokenCall("grant_type=refresh_token&refresh_token=" + refreshToken).Body, R"({"error":"invalid_grant"})");
    EXPECT_EQ(FaultCode(Get("companyinfo/" + realm)), "3200");
}

TEST_F(QboAuthTest, TheClientIsCheckedWhenOneIsConfigured) {
    QboService::Options options;
    options.ClientId = Client;
    options.ClientSecret = "secret";
    Start(options);
    const std::string form = "grant_type=authorization_code&code=" + AuthorizationCode() +
                             "&redirect_uri=http%3A%2F%2Flocalhost%3A8765%2Fcallback";
    const QboService::Response wrongSecret = TokenCall(form, Client, "guess");
    EXPECT_EQ(wrongSecret.Status, 401);
    EXPECT_EQ(wrongSecret.Body, R"({"error":"invalid_client"})");
    EXPECT_EQ(Call("POST", "/oauth2/v1/tokens/bearer", {}, form).Status, 401);  // no Basic credentials
    EXPECT_EQ(TokenCall("grant_type=password").Status, 400);
    EXPECT_EQ(Call("GET", "/connect/oauth2",
                   {{"client_id", "stranger"}, {"redirect_uri", Redirect}, {"response_type", "code"}})
                  .Status,
              400);
}

TEST_F(QboAuthTest, AnExpiredAccessTokenIsA401UntilRefreshed) {
    Connect();
    EXPECT_EQ(Get("companyinfo/" + realm)["CompanyInfo"]["CompanyName"], "Tarn Sample Company");
    nowMillis += 3600 * 1000;  // an hour later the access token has expired
    const Json expired = Get("companyinfo/" + realm);
    EXPECT_EQ(last.Status, 401);
    EXPECT_EQ(expired["fault"]["type"], "AUTHENTICATION");
    EXPECT_EQ(expired["fault"]["error"][0]["message"], "message=AuthenticationFailed; errorCode=003200; statusCode=401");
    EXPECT_TRUE(expired["time"].is_number_integer());
    EXPECT_EQ(Header(last, "WWW-Authenticate"), "Bearer realm=\"Intuit\", error=\"invalid_token\"");

    const Json refreshed = Json::parse(TokenCall("grant_type=refresh_token&refresh_token=" + refreshToken).Body);
    accessToken = refreshed["access_token"];
    EXPECT_EQ(Get("preferences")["Preferences"]["CurrencyPrefs"]["HomeCurrency"]["value"], "USD");
}

TEST_F(QboAuthTest, TheAdminEndpointExpiresAccessTokensOnDemand) {
    Connect();
    EXPECT_EQ(Call("GET", "/admin/expire-access-tokens").Status, 405);
    EXPECT_EQ(Call("POST", "/admin/expire-access-tokens").Status, 200);
    EXPECT_EQ(FaultCode(Get("companyinfo/" + realm)), "3200");
    EXPECT_EQ(TokenCall("grant_type=refresh_token&refresh_token=" + refreshToken).Status, 200);
}

TEST_F(QboAuthTest, CallsWithoutATokenOrForAnotherRealmAreRefused) {
    Connect();
    last = Call("GET", Api("companyinfo/" + realm));
    EXPECT_EQ(last.Status, 401);
    last = Call("GET", Api("companyinfo/" + realm), {}, "", {{"authorization", "Bearer not-a-token"}});
    EXPECT_EQ(last.Status, 401);
    last = Call("GET", "/v3/company/123/companyinfo/123", {}, "", Bearer());
    EXPECT_EQ(last.Status, 403);
    EXPECT_EQ(FaultCode(Json::parse(last.Body)), "3100");
}

TEST_F(QboAuthTest, AnAdminTokenNeedsNoBrowser) {
    const Json issued = Json::parse(Call("POST", "/admin/token", {{"client_id", Client}}).Body);
    EXPECT_EQ(issued["realmId"], realm);
    refreshToken = issued["refresh_token"];
    EXPECT_EQ(TokenCall("grant_type=refresh_token&refresh_token=" + refreshToken).Status, 200);
}

TEST_F(QboAuthTest, ThrottlingRefusesTheNextCallsWithRetryAfter) {
    QboService::Options options;
    options.Throttle.Count = 2;
    options.Throttle.RetryAfterSeconds = 3;
    Start(options);
    Connect();  // the token endpoint is not throttled
    for (int i = 0; i < 2; ++i) {
        const Json refused = Get("companyinfo/" + realm);
        EXPECT_EQ(last.Status, 429);
        EXPECT_EQ(Header(last, "Retry-After"), "3");
        EXPECT_EQ(refused["Fault"]["Error"][0]["Message"], "message=ThrottleExceeded; errorCode=003001; statusCode=429");
    }
    Get("companyinfo/" + realm);
    EXPECT_EQ(last.Status, 200);
    EXPECT_EQ(Call("POST", "/admin/throttle", {{"count", "1"}}).Status, 200);
    Get("companyinfo/" + realm);
    EXPECT_EQ(last.Status, 429);
}

TEST_F(QboAuthTest, ARateLimitRefusesCallsUntilTheMinuteEnds) {
    QboService::Options options;
    options.Throttle.PerMinute = 2;
    Start(options);
    Connect();
    Get("preferences");
    nowMillis += 20000;
    Get("preferences");
    EXPECT_EQ(last.Status, 200);
    Get("preferences");
    EXPECT_EQ(last.Status, 429);
    EXPECT_EQ(Header(last, "Retry-After"), "40");
    nowMillis += 40000;
    Get("preferences");
    EXPECT_EQ(last.Status, 200);
}

TEST_F(QboAuthTest, TokensOutliveARestartButOnlyTheirDigestsAreStored) {
    Connect();
    Start({});
    EXPECT_EQ(Get("preferences")["Preferences"]["Id"], "1");
    SqliteStatement& stored = file->Statement("SELECT COUNT(*) FROM qbo_tokens WHERE digest=?1 OR digest=?2");
    stored.Bind(1, accessToken).Bind(2, refreshToken);
    EXPECT_EQ(stored.FirstInt(), 0);
}

}  // namespace
}  // namespace tarn::test
