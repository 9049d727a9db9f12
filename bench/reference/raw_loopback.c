/* Raw loopback bandwidth, written apart from the gateway's code as the
 * yardstick a large reply's transfer rate is measured against.
 *
 * usage: raw_loopback PORT
 *
 * Listens on 127.0.0.1:PORT. For each connection, reads a decimal byte count
 * ended by byte 31, fills a buffer of that many bytes, then writes it with
 * plain blocking sends, and closes. Prints "ready" once it listens.
 *
 * The buffer is as large as the reply, as a server's reply is: a small one
 * sent again and again would stay in the processor's cache, and would
 * measure the cache instead of memory. */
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
        char *data = malloc(size ? size : 1);
        if (data == NULL) {
            close(fd);
            continue;
        }
        memset(data, 'x', size);
        for (size_t done = 0; done < size;) {
            ssize_t sent = send(fd, data + done, size - done, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR) continue;
            if (sent <= 0) break;
            done += (size_t)sent;
        }
        free(data);
        close(fd);
    }
}
