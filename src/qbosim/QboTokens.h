#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "qbsim/CompanyFile.h"

namespace tarn {

// An OAuth 2.0 error of the token endpoint: {"error":"invalid_grant"} and its HTTP status.
class OAuthError : public std::runtime_error {
public:
    OAuthError(int status, const std::string& error) : std::runtime_error(error), status_(status) {}
    int Status() const { return status_; }

private:
    int status_;
};

// The stand-in's OAuth 2.0 tokens: authorization codes (single use, five
// minutes, bound to the client and redirect_uri, kept in memory), access
// tokens (an hour) and refresh tokens (100 days, bound to the client,
// replaced by a new one at every refresh: the one used stops working). Only
// SHA-256 digests of the tokens are stored, in the company file, so they
// outlive a restart and a copy of the file gives none away.
class QboTokens {
public:
    struct Grant {
        std::string AccessToken;
        std::string RefreshToken;
    };
    static constexpr int64_t AccessSeconds = 3600;
    static constexpr int64_t RefreshSeconds = 8726400;
    static constexpr int64_t CodeSeconds = 300;

    // `now` in seconds since 1970.
    QboTokens(CompanyFile& file, std::function<int64_t()> now);

    std::string IssueCode(const std::string& clientId, const std::string& redirectUri);
    // OAuthError invalid_grant for an unknown, used, expired or mismatched code.
    Grant ExchangeCode(const std::string& code, const std::string& clientId, const std::string& redirectUri);
    // OAuthError invalid_grant for an unknown, revoked, rotated, expired or another client's token.
    Grant Refresh(const std::string& refreshToken, const std::string& clientId);
    // A new pair without a browser (the admin endpoint, for a token made elsewhere).
    Grant Issue(const std::string& clientId);
    // QboFault 401 unless the access token is current.
    void CheckAccess(const std::string& accessToken);
    // Every access token issued so far stops working (the 401 path); refresh tokens still work.
    void ExpireAccessTokens();
    // Every refresh and access token stops working (the invalid_grant path).
    void RevokeAll();

private:
    struct Code {
        std::string ClientId;
        std::string RedirectUri;
        int64_t Expires = 0;
    };
    void Store(const std::string& token, const char* kind, const std::string& clientId, int64_t expires);

    CompanyFile& file_;
    std::function<int64_t()> now_;
    std::map<std::string, Code> codes_;  // by digest
};

}  // namespace tarn
