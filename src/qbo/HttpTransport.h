#pragma once
#include <string>
#include <vector>

#include "platform/Clock.h"

namespace tarn {

// One HTTP exchange with QuickBooks Online or Intuit's token server.
struct HttpRequest {
    std::string Method = "GET";  // GET or POST
    std::string Url;
    std::vector<std::string> Headers;  // "Name: value"
    std::string Body;
};

struct HttpResponse {
    long Status = 0;           // 0: no answer came (TransportError says why)
    std::string Body;
    std::string RetryAfter;    // the Retry-After header, when given
    std::string TransportError;
    // Without an answer: whether the request may have reached the server
    // (false when no connection was made at all).
    bool MayHaveArrived = true;

    bool Answered() const { return Status != 0; }
};

// Sends requests and waits for their answers. A wait lets the gateway's
// event loop run; an answer not complete by `deadline` is abandoned and
// reported as a TransportError. Tests give a scripted transport.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual HttpResponse Send(const HttpRequest& request, MonoTime deadline) = 0;
};

}  // namespace tarn
