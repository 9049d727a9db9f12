#pragma once
#include <cstdint>
#include <string>

#include "qbosim/QboService.h"

struct MHD_Daemon;
struct MHD_Connection;

namespace tarn {

// The stand-in's HTTP server: libmicrohttpd on a loopback address, one
// thread of its own that hands every exchange to the service in turn.
// Bodies over MaxBody bytes are refused with 413.
class QboHttpServer {
public:
    static constexpr size_t MaxBody = 4 * 1024 * 1024;

    // Listens at once on `address` (127.0.0.1, ::1 or localhost; port 0: a
    // free one); throws std::runtime_error with a text for the operator when
    // it cannot. While the server runs, the service is used from the
    // server's thread alone.
    QboHttpServer(QboService& service, const std::string& address, uint16_t port);
    ~QboHttpServer();
    QboHttpServer(const QboHttpServer&) = delete;
    QboHttpServer& operator=(const QboHttpServer&) = delete;

    uint16_t Port() const { return port_; }

private:
    friend struct QboHttpServerCallbacks;
    int Serve(MHD_Connection* connection, const char* url, const char* method, const char* upload,
              size_t* uploadSize, void** slot);

    QboService& service_;
    MHD_Daemon* daemon_ = nullptr;
    uint16_t port_ = 0;
};

}  // namespace tarn
