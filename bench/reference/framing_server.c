/* A minimal server of the socket framing, written apart from the gateway's
 * code as the yardstick its socket path is measured against.
 *
 * usage: framing_server PORT
 *
 * One thread, epoll, non-blocking sockets on 127.0.0.1:PORT. A request is the
 * bytes of a connection up to byte 31 (the rest of that chunk is dropped).
 * The reply is the decimal length of the answer plus 2, byte 254, the answer
 * with every CR LF turned into byte 254, and byte 31. The answer to a request
 * holding "QBFILENAME:" is the file-name reply naming the text after the
 * first ":", trimmed of blanks and cut at the first CR, LF or byte 254; any
 * other request is answered with its own text. Prints "ready" once it
 * listens. */
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#define END_MARKER 31
#define FIELD_MARK ((char)254)

struct buffer {
    char *data;
    size_t size, capacity;
};

struct connection {
    int fd;
    struct buffer in, out;
    size_t out_sent;
};

static void reserve(struct buffer *b, size_t more) {
    if (b->size + more <= b->capacity) return;
    size_t capacity = b->capacity ? b->capacity : 4096;
    while (capacity < b->size + more) capacity *= 2;
    b->data = realloc(b->data, capacity);
    if (!b->data) abort();
    b->capacity = capacity;
}

static void append(struct buffer *b, const char *data, size_t size) {
    reserve(b, size);
    memcpy(b->data + b->size, data, size);
    b->size += size;
}

static void append_text(struct buffer *b, const char *text) { append(b, text, strlen(text)); }

static const char *find_text(const char *data, size_t size, const char *text) {
    size_t length = strlen(text);
    for (const char *at = data; size >= length && (at = memchr(at, text[0], size - length + 1 - (size_t)(at - data))) != NULL;
         ++at)
        if (memcmp(at, text, length) == 0) return at;
    return NULL;
}

/* The answer to one request, into `answer`. */
static void answer(const char *request, size_t size, struct buffer *answer) {
    const char *command = find_text(request, size, "QBFILENAME:");
    if (!command) {
        append(answer, request, size);
        return;
    }
    const char *name = memchr(request, ':', size) + 1;
    const char *end = request + size;
    while (name < end && *name == ' ') ++name;
    const char *stop = name;
    while (stop < end && *stop != '\r' && *stop != '\n' && *stop != FIELD_MARK) ++stop;
    append_text(answer,
                "<QBXML><QBXMLMsgsRs><QBFileNameRs requestID=\"99\" statusCode=\"0\" statusSeverity=\"Info\" "
                "statusMessage=\"Status OK\"><QBFileNameRet><QBFileName>");
    append(answer, name, (size_t)(stop - name));
    append_text(answer, "</QBFileName></QBFileNameRet></QBFileNameRs></QBXMLMsgsRs></QBXML>");
}

static void frame(const struct buffer *text, struct buffer *out) {
    char header[32];
    int length = snprintf(header, sizeof header, "%zu", text->size + 2);
    append(out, header, (size_t)length);
    append(out, &(char){FIELD_MARK}, 1);
    reserve(out, text->size + 1);
    for (size_t i = 0; i < text->size; ++i) {
        if (text->data[i] == '\r' && i + 1 < text->size && text->data[i + 1] == '\n') {
            out->data[out->size++] = FIELD_MARK;
            ++i;
        } else {
            out->data[out->size++] = text->data[i];
        }
    }
    out->data[out->size++] = END_MARKER;
}

static void close_connection(int epoll, struct connection *c) {
    epoll_ctl(epoll, EPOLL_CTL_DEL, c->fd, NULL);
    close(c->fd);
    free(c->in.data);
    free(c->out.data);
    free(c);
}

/* Sends what is queued; answers whether the connection is still good. */
static int flush(int epoll, struct connection *c) {
    while (c->out_sent < c->out.size) {
        ssize_t sent = send(c->fd, c->out.data + c->out_sent, c->out.size - c->out_sent, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && errno == EAGAIN) {
            struct epoll_event event = {.events = EPOLLIN | EPOLLOUT, .data.ptr = c};
            epoll_ctl(epoll, EPOLL_CTL_MOD, c->fd, &event);
            return 1;
        }
        if (sent < 0) return 0;
        c->out_sent += (size_t)sent;
    }
    c->out.size = c->out_sent = 0;
    struct epoll_event event = {.events = EPOLLIN, .data.ptr = c};
    epoll_ctl(epoll, EPOLL_CTL_MOD, c->fd, &event);
    return 1;
}

static int receive(int epoll, struct connection *c) {
    char chunk[65536];
    for (;;) {
        ssize_t got = recv(c->fd, chunk, sizeof chunk, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0 && errno == EAGAIN) return 1;
        if (got <= 0) return 0;
        const char *end = memchr(chunk, END_MARKER, (size_t)got);
        append(&c->in, chunk, end ? (size_t)(end - chunk) : (size_t)got);
        if (!end) continue;
        struct buffer text = {0};
        answer(c->in.data ? c->in.data : "", c->in.size, &text);
        frame(&text, &c->out);
        free(text.data);
        c->in.size = 0;
        if (!flush(epoll, c)) return 0;
    }
}

int main(int argc, char **argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: framing_server PORT\n");
        return 2;
    }
    int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    struct sockaddr_in address = {.sin_family = AF_INET, .sin_port = htons((uint16_t)atoi(argv[1]))};
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listener, (struct sockaddr *)&address, sizeof address) != 0 || listen(listener, 1024) != 0) {
        perror("framing_server");
        return 1;
    }
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    struct epoll_event event = {.events = EPOLLIN, .data.ptr = NULL};
    epoll_ctl(epoll, EPOLL_CTL_ADD, listener, &event);
    printf("ready\n");
    fflush(stdout);
    struct epoll_event events[256];
    for (;;) {
        int ready = epoll_wait(epoll, events, 256, -1);
        for (int i = 0; i < ready; ++i) {
            struct connection *c = events[i].data.ptr;
            if (!c) {
                int fd;
                while ((fd = accept4(listener, NULL, NULL, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0) {
                    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
                    struct connection *added = calloc(1, sizeof *added);
                    added->fd = fd;
                    struct epoll_event watch = {.events = EPOLLIN, .data.ptr = added};
                    epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &watch);
                }
                continue;
            }
            int good = 1;
            if (events[i].events & EPOLLOUT) good = flush(epoll, c);
            if (good && (events[i].events & (EPOLLIN | EPOLLHUP | EPOLLERR))) good = receive(epoll, c);
            if (!good) close_connection(epoll, c);
        }
    }
}
