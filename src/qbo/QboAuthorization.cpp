#include "qbo/QboAuthorization.h"

#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "qbo/QboLink.h"

namespace tarn {

namespace {

constexpr auto kRefreshAhead = std::chrono::seconds(60);

std::string Base64(const std::string& bytes) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    size_t i = 0;
    for (; i + 2 < bytes.size(); i += 3) {
        const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8) | uint8_t(bytes[i + 2]);
        for (int shift : {18, 12, 6, 0}) text += digits[(n >> shift) & 63];
    }
    if (i + 1 == bytes.size()) {
        const uint32_t n = uint8_t(bytes[i]) << 16;
        text += digits[(n >> 18) & 63];
        text += digits[(n >> 12) & 63];
        text += "==";
    } else if (i + 2 == bytes.size()) {
        const uint32_t n = (uint8_t(bytes[i]) << 16) | (uint8_t(bytes[i + 1]) << 8);
        for (int shift : {18, 12, 6}) text += digits[(n >> shift) & 63];
        text += '=';
    }
    return text;
}

long long StampOf(const std::string& path) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return 0;
    return static_cast<long long>(info.st_mtim.tv_sec) * 1000000000LL + info.st_mtim.tv_nsec + info.st_ino;
}

}  // namespace

QboAuthorization::QboAuthorization(EventLoop& loop, HttpTransport& http, const QboSettings& settings,
                                   StatusSink status, StatusSink linkState)
    : loop_(loop), http_(http), settings_(settings), status_(std::move(status)), linkState_(std::move(linkState)),
      file_(settings.TokenFile) {}

void QboAuthorization::Prepare() {
    LoadTokenFile();
    Report();
}

std::string QboAuthorization::StateText() const {
    if (state_ != State::Ready) return stateText_;
    return "QuickBooks Online company " + realmId_ +
           (accessToken_.empty() ? ": a refresh token is stored, not used yet" : ": connected");
}

void QboAuthorization::Report() {
    const std::string text = StateText();
    if (text == reported_) return;
    reported_ = text;
    if (linkState_) linkState_(text);
}

std::string QboAuthorization::FormEscape(const std::string& value) {
    static const char* hex = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : value) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            text += static_cast<char>(c);
        } else {
            text += '%';
            text += hex[c >> 4];
            text += hex[c & 15];
        }
    }
    return text;
}

std::string QboAuthorization::ReadClientSecret(const QboSettings& settings) {
    if (settings.ClientSecretFile.empty())
        throw std::runtime_error("[QBO] ClientSecretFile is not set: name the file that holds the app's client secret");
    std::ifstream in(settings.ClientSecretFile, std::ios::binary);
    std::string secret;
    if (!in || !std::getline(in, secret))
        throw std::runtime_error("The client secret file " + settings.ClientSecretFile + " cannot be read");
    while (!secret.empty() && (secret.back() == '\r' || secret.back() == ' ')) secret.pop_back();
    if (secret.empty()) throw std::runtime_error("The client secret file " + settings.ClientSecretFile + " is empty");
    return secret;
}

std::optional<std::string> QboAuthorization::Exchange(HttpTransport& http, const QboSettings& settings,
                                                      const std::string& body, MonoTime deadline, std::string& error,
                                                      std::string* accessToken, long* expiresIn,
                                                      bool* invalidGrant) {
    std::string secret;
    try {
        secret = ReadClientSecret(settings);
    } catch (const std::exception& failure) {
        error = failure.what();
        return std::nullopt;
    }
    HttpRequest request;
    request.Method = "POST";
    request.Url = settings.TokenURL;
    request.Headers = {"Accept: application/json", "Content-Type: application/x-www-form-urlencoded",
                       "Authorization: Basic " + Base64(settings.ClientID + ":" + secret)};
    request.Body = body;
    const HttpResponse response = http.Send(request, deadline);
    if (!response.Answered()) {
        error = "Intuit's token endpoint " + settings.TokenURL + " did not answer: " + response.TransportError;
        return std::nullopt;
    }
    const nlohmann::json json = nlohmann::json::parse(response.Body, nullptr, false);
    const bool object = !json.is_discarded() && json.is_object();
    const auto text = [&](const char* key) {
        return object && json.contains(key) && json[key].is_string() ? json[key].get<std::string>() : std::string();
    };
    if (response.Status != 200 || text("access_token").empty()) {
        const std::string code = text("error");
        if (invalidGrant) *invalidGrant = code == "invalid_grant";
        error = "Intuit's token endpoint refused the request (HTTP " + std::to_string(response.Status) +
                (code.empty() ? std::string(")") : ", " + code + ")");
        return std::nullopt;
    }
    if (accessToken) *accessToken = text("access_token");
    if (expiresIn) *expiresIn = json.contains("expires_in") && json["expires_in"].is_number() ? json["expires_in"].get<long>() : 3600L;
    return text("refresh_token");
}

void QboAuthorization::LoadTokenFile() {
    const long long stamp = StampOf(file_.Path());
    if (stamp == fileStamp_) return;
    fileStamp_ = stamp;
    accessToken_.clear();
    std::optional<QboTokenFile::Content> content;
    try {
        content = file_.Load();
    } catch (const std::exception& error) {
        refreshToken_.clear();
        state_ = State::NoToken;
        stateText_ = error.what();
        return;
    }
    if (!content) {
        refreshToken_.clear();
        state_ = State::NoToken;
        stateText_ = "QuickBooks Online is not connected: no token in " + file_.Path() +
                     "; run tarn-server -qbo-connect";
        return;
    }
    refreshToken_ = content->RefreshToken;
    // The token belongs to the company it was made for.
    realmId_ = !content->RealmId.empty() ? content->RealmId : settings_.RealmID;
    state_ = State::Ready;
    stateText_.clear();
}

void QboAuthorization::Fail(State state, const std::string& text) {
    const bool changed = state != state_ || text != stateText_;
    state_ = state;
    stateText_ = text;
    if (changed && status_) status_(text);
    Report();
    throw ProcessorError(QboLink::NotReachable, QboLink::ErrorSource, text);
}

std::string QboAuthorization::AccessToken(MonoTime deadline) {
    LoadTokenFile();
    Report();
    if (state_ == State::NoToken || state_ == State::Revoked) Fail(state_, stateText_);
    if (realmId_.empty()) Fail(State::NoToken, "QuickBooks Online: no company is named: set [QBO] RealmID or run tarn-server -qbo-connect");
    const MonoTime now = loop_.GetClock().Monotonic();
    if (accessToken_.empty() || now + kRefreshAhead >= accessExpires_) Refresh(deadline);
    return accessToken_;
}

void QboAuthorization::Refresh(MonoTime deadline) {
    std::string error;
    std::string access;
    long expiresIn = 0;
    bool invalidGrant = false;
    const std::optional<std::string> rotated =
        Exchange(http_, settings_, "grant_type=refresh_token&refresh_token=" + FormEscape(refreshToken_), deadline,
                 error, &access, &expiresIn, &invalidGrant);
    if (!rotated) {
        if (invalidGrant)
            Fail(State::Revoked, "QuickBooks Online refused the stored authorization (invalid_grant): it expired or "
                                 "was revoked; run tarn-server -qbo-connect again");
        Fail(State::Unreachable, "QuickBooks Online is not reachable: " + error);
    }
    accessToken_ = access;
    accessExpires_ = loop_.GetClock().Monotonic() + std::chrono::seconds(expiresIn);
    if (!rotated->empty() && *rotated != refreshToken_) {
        refreshToken_ = *rotated;
        try {
            file_.Save({realmId_, refreshToken_});
            fileStamp_ = StampOf(file_.Path());
            if (status_) status_("QuickBooks Online refresh token rotated; " + file_.Path() + " rewritten");
        } catch (const std::exception& failure) {
            if (status_) status_(failure.what());
        }
    }
    const bool wasReady = state_ == State::Ready;
    state_ = State::Ready;
    stateText_.clear();
    if (!wasReady && status_) status_("QuickBooks Online is reachable again");
    Report();
}

}  // namespace tarn
