/* A minimal folder server, written apart from the gateway's code as the
 * yardstick its folder transport is measured against.
 *
 * usage: folder_server PROCESS_FOLDER RESPONSE_FOLDER
 *
 * Watches the process folder with inotify. Each "*.trn" file closed after
 * writing (or moved in) is read, deleted, and answered with a file of the
 * same name in the response folder: the request's text, written to a hidden
 * file there and renamed into place so the answer appears whole. Prints
 * "ready" once it watches. */
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/inotify.h>
#include <unistd.h>

static int ends_with_trn(const char *name) {
    size_t length = strlen(name);
    return length > 4 && strcmp(name + length - 4, ".trn") == 0;
}

static char *read_all(const char *path, size_t *size) {
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return NULL;
    size_t capacity = 8192;
    char *data = malloc(capacity);
    *size = 0;
    for (;;) {
        if (*size == capacity) data = realloc(data, capacity *= 2);
        ssize_t got = read(fd, data + *size, capacity - *size);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        *size += (size_t)got;
    }
    close(fd);
    return data;
}

static void answer(const char *process, const char *response, const char *name) {
    char request[PATH_MAX], temporary[PATH_MAX], target[PATH_MAX];
    snprintf(request, sizeof request, "%s/%s", process, name);
    snprintf(temporary, sizeof temporary, "%s/.%s.tmp", response, name);
    snprintf(target, sizeof target, "%s/%s", response, name);
    size_t size = 0;
    char *text = read_all(request, &size);
    if (!text) return;
    unlink(request);
    int fd = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd >= 0) {
        for (size_t done = 0; done < size;) {
            ssize_t wrote = write(fd, text + done, size - done);
            if (wrote < 0 && errno == EINTR) continue;
            if (wrote <= 0) break;
            done += (size_t)wrote;
        }
        close(fd);
        rename(temporary, target);
    }
    free(text);
}

int main(int argc, char **argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: folder_server PROCESS_FOLDER RESPONSE_FOLDER\n");
        return 2;
    }
    int watch = inotify_init1(IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, argv[1], IN_CLOSE_WRITE | IN_MOVED_TO) < 0) {
        perror("folder_server");
        return 1;
    }
    printf("ready\n");
    fflush(stdout);
    _Alignas(struct inotify_event) char events[65536];
    for (;;) {
        ssize_t got = read(watch, events, sizeof events);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return 1;
        for (char *at = events; at < events + got;) {
            const struct inotify_event *event = (const struct inotify_event *)at;
            if (event->len > 0 && ends_with_trn(event->name)) answer(argv[1], argv[2], event->name);
            at += sizeof *event + event->len;
        }
    }
}
