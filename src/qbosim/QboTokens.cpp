#include "qbosim/QboTokens.h"

#include <gnutls/crypto.h>
#include <sys/random.h>

#include <cstdio>

#include "qbosim/QboFault.h"

namespace tarn {

namespace {

constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS qbo_tokens(digest TEXT PRIMARY KEY, kind TEXT NOT NULL, client TEXT NOT NULL,"
    " expires INTEGER NOT NULL, revoked INTEGER NOT NULL DEFAULT 0);";

std::string Digest(const std::string& token) {
    unsigned char hash[32];
    gnutls_hash_fast(GNUTLS_DIG_SHA256, token.data(), token.size(), hash);
    std::string hex;
    char byte[3];
    for (unsigned char c : hash) {
        std::snprintf(byte, sizeof byte, "%02x", c);
        hex += byte;
    }
    return hex;
}

// `bytes` random bytes as URL-safe text.
std::string RandomText(size_t bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string random(bytes, '\0');
    size_t got = 0;
    while (got < bytes) {
        const ssize_t n = getrandom(random.data() + got, bytes - got, 0);
        if (n < 0) throw std::runtime_error("no random numbers for tokens");
        got += static_cast<size_t>(n);
    }
    std::string text;
    for (char c : random) text += kAlphabet[static_cast<unsigned char>(c) % 64];
    return text;
}

}  // namespace

QboTokens::QboTokens(CompanyFile& file, std::function<int64_t()> now) : file_(file), now_(std::move(now)) {
    file_.Execute(kSchema);
}

void QboTokens::Store(const std::string& token, const char* kind, const std::string& clientId, int64_t expires) {
    file_.Statement("INSERT INTO qbo_tokens(digest, kind, client, expires) VALUES(?1, ?2, ?3, ?4)")
        .Bind(1, Digest(token))
        .Bind(2, kind)
        .Bind(3, clientId)
        .Bind(4, expires)
        .Run();
}

std::string QboTokens::IssueCode(const std::string& clientId, const std::string& redirectUri) {
    const int64_t now = now_();
    for (auto it = codes_.begin(); it != codes_.end();) it = it->second.Expires <= now ? codes_.erase(it) : std::next(it);
    const std::string code = "AB11" + RandomText(40);
    codes_[Digest(code)] = Code{clientId, redirectUri, now + CodeSeconds};
    return code;
}

QboTokens::Grant QboTokens::ExchangeCode(const std::string& code, const std::string& clientId,
                                         const std::string& redirectUri) {
    auto it = codes_.find(Digest(code));
    if (it == codes_.end()) throw OAuthError(400, "invalid_grant");
    const Code issued = it->second;
    codes_.erase(it);  // used once, whatever comes of it
    if (issued.Expires <= now_() || issued.ClientId != clientId || issued.RedirectUri != redirectUri)
        throw OAuthError(400, "invalid_grant");
    return Issue(clientId);
}

QboTokens::Grant QboTokens::Refresh(const std::string& refreshToken, const std::string& clientId) {
    SqliteStatement& select =
        file_.Statement("SELECT client, expires, revoked FROM qbo_tokens WHERE digest=?1 AND kind='refresh'");
    select.Bind(1, Digest(refreshToken));
    if (!select.Step()) throw OAuthError(400, "invalid_grant");
    const std::string client = select.Text(0);
    const int64_t expires = select.Int(1);
    const bool revoked = select.Int(2) != 0;
    select.Reset();
    if (revoked || expires <= now_() || client != clientId) throw OAuthError(400, "invalid_grant");
    file_.Statement("UPDATE qbo_tokens SET revoked=1 WHERE digest=?1").Bind(1, Digest(refreshToken)).Run();
    return Issue(clientId);
}

QboTokens::Grant QboTokens::Issue(const std::string& clientId) {
    const int64_t now = now_();
    file_.Statement("DELETE FROM qbo_tokens WHERE expires<=?1").Bind(1, now).Run();
    Grant grant{"eyJ" + RandomText(80), "AB11" + RandomText(44)};
    Store(grant.AccessToken, "access", clientId, now + AccessSeconds);
    Store(grant.RefreshToken, "refresh", clientId, now + RefreshSeconds);
    return grant;
}

void QboTokens::CheckAccess(const std::string& accessToken) {
    SqliteStatement& select =
        file_.Statement("SELECT expires, revoked FROM qbo_tokens WHERE digest=?1 AND kind='access'");
    select.Bind(1, Digest(accessToken));
    if (!select.Step()) throw QboFault::Authentication("Token invalid");
    const int64_t expires = select.Int(0);
    const bool revoked = select.Int(1) != 0;
    select.Reset();
    if (revoked) throw QboFault::Authentication("Token revoked");
    if (expires <= now_()) throw QboFault::Authentication("Token expired");
}

void QboTokens::ExpireAccessTokens() {
    file_.Statement("UPDATE qbo_tokens SET expires=MIN(expires, ?1) WHERE kind='access'").Bind(1, now_()).Run();
}

void QboTokens::RevokeAll() { file_.Execute("UPDATE qbo_tokens SET revoked=1;"); }

}  // namespace tarn
