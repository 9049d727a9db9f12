#pragma once
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include "support/ListeningPort.h"

namespace tarn::bench {

// A blocking client connection to `port` on the loopback address, with
// TCP_NODELAY so small requests go out at once; -1 when the connect fails.
inline int ConnectLoopback(int port) {
    const int fd = test::ConnectLoopback(port);
    if (fd < 0) return -1;
    int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

}  // namespace tarn::bench
