#pragma once
#include <functional>
#include <optional>
#include <string>

#include "platform/EventLoop.h"
#include "qbo/HttpTransport.h"
#include "qbo/QboSettings.h"
#include "qbo/QboTokenFile.h"

namespace tarn {

// The company's OAuth 2.0 tokens: the refresh token kept in the token file
// and the access token held in memory only. The access token is refreshed
// from Intuit's token endpoint when there is none, when it has less than a
// minute to live, and after a 401 (Invalidate). A refresh token Intuit
// rotates is written to the token file at once.
//
// An expired or revoked refresh token (invalid_grant) makes the link
// Revoked: a status line says to run -qbo-connect again, and every later
// access fails at once without asking Intuit until the token file changes.
// No token or secret is ever put into a status line or an error text.
class QboAuthorization {
public:
    enum class State { Ready, NoToken, Revoked, Unreachable };
    using StatusSink = std::function<void(const std::string&)>;

    // `linkState` hears the link's state whenever it changes (-status).
    QboAuthorization(EventLoop& loop, HttpTransport& http, const QboSettings& settings, StatusSink status,
                     StatusSink linkState = {});

    // A valid access token; throws ProcessorError (NotReachable) with a
    // text for the operator when none can be had by `deadline`.
    std::string AccessToken(MonoTime deadline);
    // The access token was refused: the next AccessToken refreshes it.
    void Invalidate() { accessToken_.clear(); }
    const std::string& RealmId() const { return realmId_; }
    State Now() const { return state_; }
    // What -status says of the link: connected, or what to do.
    std::string StateText() const;
    // Reads the token file now (it is read again whenever it changes) and
    // reports the link's state.
    void Prepare();

    // Exchanges an authorization code (or, with `grant` "refresh_token", a
    // refresh token) at the token endpoint. Returns the new refresh token;
    // the error text (never holding a token) in `error` otherwise.
    static std::optional<std::string> Exchange(HttpTransport& http, const QboSettings& settings,
                                               const std::string& body, MonoTime deadline, std::string& error,
                                               std::string* accessToken = nullptr, long* expiresIn = nullptr,
                                               bool* invalidGrant = nullptr);
    // The client secret of ClientSecretFile (its first line); throws
    // std::runtime_error naming the file when it cannot be read.
    static std::string ReadClientSecret(const QboSettings& settings);
    // x-www-form-urlencoded escaping of one value.
    static std::string FormEscape(const std::string& value);

private:
    void Refresh(MonoTime deadline);
    // Reads the token file when it is new or has changed since it was read.
    void LoadTokenFile();
    [[noreturn]] void Fail(State state, const std::string& text);
    void Report();

    EventLoop& loop_;
    HttpTransport& http_;
    QboSettings settings_;
    StatusSink status_;
    StatusSink linkState_;
    std::string reported_;
    QboTokenFile file_;
    std::string realmId_;
    std::string refreshToken_;
    std::string accessToken_;
    MonoTime accessExpires_{};
    State state_ = State::NoToken;
    std::string stateText_;
    long long fileStamp_ = -1;
};

}  // namespace tarn
