/* Raw loopback bandwidth, written apart from the gateway's code as the
 * yardstick a large reply's transfer rate is measured against.
 *
 * usage: raw_loopback PORT
 *
 * Listens on 127.0.0.1:PORT. For each connection, reads a decimal byte count
 * ended by byte 31, then writes that many bytes with plain blocking sends of
 * a buffer prepared beforehand, and closes. Prints "ready" once it
 * listens. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: raw_loopback PORT\n");
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(argv[1]))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 16) != 0) {
        perror("raw_loopback");
        return 1;
    }
    size_t capacity = 1 << 20;
    char *data = malloc(capacity);
    memset(data, 'x', capacity);
    printf("ready\n");
    fflush(stdout);
    for (;;) {
        int fd = accept(listener, NULL, NULL);
        if (fd < 0) continue;
        char count[32];
        size_t have = 0;
        while (have < sizeof count - 1) {
            ssize_t got = recv(fd, count + have, 1, 0);
            if (got <= 0 || count[have] == 31) break;
            ++have;
        }
        count[have] = 0;
        size_t size = strtoull(count, NULL, 10);
        while (size > 0) {
            ssize_t sent = send(fd, data, size < capacity ? size : capacity, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) break;
            size -= (size_t)sent;
        }
        close(fd);
    }
}
