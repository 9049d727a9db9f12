// The Web Connector endpoint on any bytes a peer may send over its
// connection: libmicrohttpd reads them from a socket pair given to the
// endpoint as an accepted connection, and the endpoint's request handling
// (length checks, body limits, the SOAP reader, the service's calls) answers.
// Besides crashes, sanitizer reports and hangs, a finding is an answer that
// is no HTTP response, and a connection whose place is not free once its
// peer has gone.
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "FuzzSupport.h"
#include "platform/EventLoop.h"
#include "platform/Timer.h"
#include "webconnector/SoapDispatch.h"

namespace {

struct Endpoint {
    Endpoint()
        : service(loop, Settings()), endpoint(loop, Options(service), tarn::SoapDispatch::To(service)) {}

    static tarn::WebConnectorSettings Settings() {
        tarn::WebConnectorSettings settings;
        settings.PasswordHash.clear();  // every log-in fails, without the slow hash
        return settings;
    }
    static tarn::SoapEndpoint::Options Options(tarn::WebConnectorService& service) {
        tarn::SoapEndpoint::Options options;
        options.Listen = false;
        options.Path = "/qbwc";
        options.MaxBody = 1 << 20;
        options.SmallBody = 4096;
        options.HeaderTime = std::chrono::milliseconds(40);  // a request cut short is closed soon
        tarn::SoapDispatch::Guard(options, service);
        return options;
    }

    tarn::EventLoop loop;
    tarn::WebConnectorService service;
    tarn::SoapEndpoint endpoint;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace std::chrono_literals;
    static Endpoint* served = new Endpoint();  // kept for the whole run, as the program keeps its endpoint
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, pair) != 0) return 0;
    int buffer = static_cast<int>(size) + 4096;
    setsockopt(pair[0], SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    size_t written = 0;
    while (written < size) {
        const ssize_t sent = send(pair[0], data + written, size - written, MSG_NOSIGNAL);
        if (sent <= 0) break;
        written += static_cast<size_t>(sent);
    }
    shutdown(pair[0], SHUT_WR);  // the peer has said all it will
    if (!served->endpoint.AddConnection(pair[1])) {
        close(pair[0]);
        return 0;
    }
    std::string answer;
    bool closed = false;
    tarn::Timer look(served->loop, 1, true);
    served->loop.RunUntil(
        [&] {
            char chunk[65536];
            ssize_t got;
            while ((got = recv(pair[0], chunk, sizeof chunk, MSG_DONTWAIT)) > 0) answer.append(chunk, static_cast<size_t>(got));
            closed = got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            return closed && served->endpoint.Connections() == 0;
        },
        served->loop.GetClock().Monotonic() + 5s);
    close(pair[0]);
    if (!answer.empty() && answer.rfind("HTTP/1.", 0) != 0) tarn::fuzz::Finding("an answer that is no HTTP response", answer);
    if (served->endpoint.Connections() != 0) tarn::fuzz::Finding("a connection whose peer went keeps its place", std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
