#include "qbo/QboAdmin.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <iostream>

#include "platform/EventLoop.h"
#include "qbo/CurlTransport.h"
#include "qbo/QboAuthorization.h"
#include "qbo/QboSettings.h"
#include "qbo/QboTokenFile.h"
#include "util/AppPath.h"
#include "util/IniFile.h"
#include "util/SettingsFileName.h"
#include "util/StringUtil.h"
#include "util/cCommandLine.h"

namespace tarn {

namespace {

constexpr const char* kTitle = "Tarn Server";
constexpr int kWaitSeconds = 600;

std::string RandomHex() {
    unsigned char bytes[16] = {};
    if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return {};
    static const char* hex = "0123456789abcdef";
    std::string text;
    for (unsigned char b : bytes) {
        text += hex[b >> 4];
        text += hex[b & 15];
    }
    return text;
}

std::string Decode(std::string_view text) {
    std::string decoded;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            decoded += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            decoded += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            decoded += text[i];
        }
    }
    return decoded;
}

// A listening socket on the loopback RedirectURL's host and port; -1 when
// the URL is not such an address (the pasted address is then the way).
int ListenFor(const std::string& redirect, std::string& why) {
    const std::string lower = ToLower(redirect);
    if (!lower.starts_with("http://")) return -1;
    std::string rest = redirect.substr(7);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    std::string host = rest;
    std::string port = "80";
    if (!rest.empty() && rest.front() == '[') {
        host = rest.substr(1, rest.find(']') - 1);
        const size_t colon = rest.find("]:");
        if (colon != std::string::npos) port = rest.substr(colon + 2);
    } else if (const size_t colon = rest.rfind(':'); colon != std::string::npos) {
        host = rest.substr(0, colon);
        port = rest.substr(colon + 1);
    }
    if (!QboSettings::IsAllowedUrl(redirect)) return -1;
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    if (getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || found == nullptr) {
        why = "cannot resolve " + host;
        return -1;
    }
    int fd = -1;
    for (addrinfo* at = found; at && fd < 0; at = at->ai_next) {
        fd = socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, 0);
        if (fd < 0) continue;
        const int yes = 1;
        setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        if (bind(fd, at->ai_addr, at->ai_addrlen) != 0 || listen(fd, 4) != 0) {
            why = std::strerror(errno);
            close(fd);
            fd = -1;
        }
    }
    freeaddrinfo(found);
    return fd;
}

// The request target of one HTTP request on `client` ("/callback?code=..."),
// answered with a page that says what came of it.
std::string TakeRedirect(int client) {
    std::string request;
    char buffer[4096];
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536) {
        pollfd ready{client, POLLIN, 0};
        if (poll(&ready, 1, 10000) <= 0) break;
        const ssize_t got = read(client, buffer, sizeof buffer);
        if (got <= 0) break;
        request.append(buffer, static_cast<size_t>(got));
    }
    const size_t start = request.find(' ');
    const size_t end = start == std::string::npos ? std::string::npos : request.find(' ', start + 1);
    std::string target = end == std::string::npos ? std::string() : request.substr(start + 1, end - start - 1);
    const std::string page = "<html><body><p>Tarn Server has the answer of QuickBooks Online; this window may be "
                             "closed.</p></body></html>";
    const std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                               std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
    (void)!write(client, answer.data(), answer.size());
    return target;
}

bool IsRedirect(const std::string& text) {
    return text.find("code=") != std::string::npos || text.find("error=") != std::string::npos;
}

// Waits for the redirect on the listener or a pasted address on `in`
// (standard input is watched beside the listener; another stream is read
// as it stands).
std::string AwaitRedirect(int listener, std::istream& in) {
    bool stdinOpen = &in == &std::cin;
    if (!stdinOpen) {
        for (std::string line; std::getline(in, line);)
            if (IsRedirect(line)) return line;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kWaitSeconds);
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd watched[2] = {{listener, POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
        const nfds_t count = (listener >= 0 ? 1 : 0) + (stdinOpen ? 1 : 0);
        pollfd* first = listener >= 0 ? &watched[0] : &watched[1];
        if (count == 0) return {};
        if (poll(first, count, 1000) <= 0) continue;
        if (listener >= 0 && (watched[0].revents & POLLIN)) {
            const int client = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            std::string target = TakeRedirect(client);
            close(client);
            if (IsRedirect(target)) return target;
            continue;
        }
        if (stdinOpen && (watched[1].revents & (POLLIN | POLLHUP))) {
            std::string line;
            if (!std::getline(in, line)) {
                stdinOpen = false;
                continue;
            }
            if (IsRedirect(line)) return line;
        }
    }
    return {};
}

int Store(const QboSettings& settings, const std::string& settingsFile, const std::string& realmId,
          const std::string& refreshToken, std::ostream& out, std::ostream& err) {
    try {
        QboTokenFile(settings.TokenFile).Save({realmId, refreshToken});
    } catch (const std::exception& error) {
        err << kTitle << ": " << error.what() << "\n";
        return 1;
    }
    // The token file names the company too: a settings file the user may
    // not write (a service's /etc/tarn) only misses the note of it.
    try {
        if (settings.RealmID != realmId) IniFile(settingsFile).Write(QboSettings::Section, "RealmID", realmId);
    } catch (const std::exception& error) {
        err << kTitle << ": [QBO] RealmID=" << realmId << " could not be written to " << settingsFile << " ("
            << error.what() << "); the token file names the company\n";
    }
    out << "QuickBooks Online company " << realmId << " is connected; its token is kept in " << settings.TokenFile
        << "\n";
    return 0;
}

}  // namespace

std::optional<std::string> QboAdmin::QueryValue(const std::string& url, const std::string& key) {
    const size_t question = url.find('?');
    if (question == std::string::npos) return std::nullopt;
    std::string_view query(url);
    query.remove_prefix(question + 1);
    query = query.substr(0, query.find('#'));
    while (!query.empty()) {
        const size_t amp = query.find('&');
        const std::string_view pair = query.substr(0, amp);
        const size_t equals = pair.find('=');
        if (Decode(pair.substr(0, equals)) == key)
            return equals == std::string::npos ? std::string() : Decode(pair.substr(equals + 1));
        if (amp == std::string::npos) break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<int> QboAdmin::RunSwitches(const std::vector<std::string>& arguments, std::istream& in,
                                         std::ostream& out, std::ostream& err) {
    cCommandLine commandLine;
    commandLine.AddSwitch("ini", true);
    commandLine.AddSwitch("qbo-connect", false);
    commandLine.AddSwitch("qbo-token", true);
    commandLine.SetArguments(arguments);
    if (!commandLine.HasSwitch("qbo-connect") && !commandLine.HasSwitch("qbo-token")) return std::nullopt;
    // %AppPath% of the settings means the folder the gateway would have.
    if (commandLine.HasSwitch("ini")) AppPath::UseSettingsFile(commandLine.SwitchValue("ini"));
    if (commandLine.HasSwitch("qbo-connect")) return Connect(SettingsFileName(commandLine), in, out, err);
    if (commandLine.HasSwitch("qbo-token")) {
        if (commandLine.SwitchValue("qbo-token").empty()) {
            err << kTitle << ": -qbo-token takes the company's realm ID; the refresh token comes on standard input\n";
            return 2;
        }
        return StoreToken(SettingsFileName(commandLine), commandLine.SwitchValue("qbo-token"), in, out, err);
    }
    return std::nullopt;
}

int QboAdmin::StoreToken(const std::string& settingsFile, const std::string& realmId, std::istream& in,
                         std::ostream& out, std::ostream& err) {
    const QboSettings settings = QboSettings::Load(settingsFile);
    std::string token;
    if (!std::getline(in, token)) {
        err << kTitle << ": no refresh token on standard input\n";
        return 1;
    }
    token = std::string(TrimBlanks(token));
    if (token.empty()) {
        err << kTitle << ": an empty refresh token is not stored\n";
        return 1;
    }
    return Store(settings, settingsFile, realmId, token, out, err);
}

int QboAdmin::Connect(const std::string& settingsFile, std::istream& in, std::ostream& out, std::ostream& err) {
    const QboSettings settings = QboSettings::Load(settingsFile);
    if (const std::string problem = settings.AddressProblem(); !problem.empty()) {
        err << kTitle << ": " << problem << "\n";
        return 1;
    }
    if (settings.ClientID.empty()) {
        err << kTitle << ": set [QBO] ClientID and ClientSecretFile (the keys of your Intuit developer app) first\n";
        return 1;
    }
    try {
        QboAuthorization::ReadClientSecret(settings);
    } catch (const std::exception& error) {
        err << kTitle << ": " << error.what() << "\n";
        return 1;
    }
    const std::string state = RandomHex();
    std::string why;
    const int listener = ListenFor(settings.RedirectURL, why);
    const std::string address = settings.AuthorizeURL + (settings.AuthorizeURL.find('?') == std::string::npos ? "?" : "&") +
                                "client_id=" + QboAuthorization::FormEscape(settings.ClientID) +
                                "&response_type=code&scope=com.intuit.quickbooks.accounting&redirect_uri=" +
                                QboAuthorization::FormEscape(settings.RedirectURL) + "&state=" + state;
    out << "Open this address in a browser, sign in to QuickBooks Online and choose the company:\n"
        << address << "\n";
    if (listener >= 0) {
        out << "Waiting for the browser's return to " << settings.RedirectURL
            << " (or paste the address the browser ended on)\n";
    } else {
        out << "Paste the address the browser ended on" << (why.empty() ? "" : " (" + why + ")") << ":\n";
    }
    out << std::flush;
    const std::string redirect = AwaitRedirect(listener, in);
    if (listener >= 0) close(listener);
    if (redirect.empty()) {
        err << kTitle << ": no answer came from the browser within " << kWaitSeconds << " seconds\n";
        return 1;
    }
    if (const auto error = QueryValue(redirect, "error")) {
        err << kTitle << ": QuickBooks Online refused the connection: " << *error << "\n";
        return 1;
    }
    const std::string code = QueryValue(redirect, "code").value_or("");
    const std::string realmId = QueryValue(redirect, "realmId").value_or("");
    if (QueryValue(redirect, "state").value_or("") != state) {
        err << kTitle << ": the answer does not carry this connection's state; nothing was stored\n";
        return 1;
    }
    if (code.empty() || realmId.empty()) {
        err << kTitle << ": the answer names no authorization code or company (realmId)\n";
        return 1;
    }
    EventLoop loop;
    CurlTransport http(loop);
    std::string error;
    const auto deadline = loop.GetClock().Monotonic() + std::chrono::seconds(settings.ResponseSeconds);
    const std::optional<std::string> refresh = QboAuthorization::Exchange(
        http, settings,
        "grant_type=authorization_code&code=" + QboAuthorization::FormEscape(code) +
            "&redirect_uri=" + QboAuthorization::FormEscape(settings.RedirectURL),
        deadline, error);
    if (!refresh || refresh->empty()) {
        err << kTitle << ": " << (error.empty() ? "Intuit's token endpoint gave no refresh token" : error) << "\n";
        return 1;
    }
    return Store(settings, settingsFile, realmId, *refresh, out, err);
}

}  // namespace tarn
