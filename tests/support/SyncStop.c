// Preloaded into a run of the program: counts the calls that make a file's writes durable
// (fsync, fdatasync) once the file MENOLIA_SYNC_FROM exists, writes the count so far into
// MENOLIA_SYNC_COUNT, and at the call numbered MENOLIA_SYNC_STOP ends the process as a kill
// would, before that call: what reached the files until then is what a later start finds.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static long counted;

static void note(void) {
    const char* from = getenv("MENOLIA_SYNC_FROM");
    if (!from || access(from, F_OK) != 0) return;
    const long n = __atomic_add_fetch(&counted, 1, __ATOMIC_SEQ_CST);
    const char* stop = getenv("MENOLIA_SYNC_STOP");
    if (stop && atol(stop) == n) raise(SIGKILL);
    const char* count = getenv("MENOLIA_SYNC_COUNT");
    if (!count) return;
    const int fd = open(count, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return;
    char text[32];
    const int length = snprintf(text, sizeof text, "%ld\n", n);
    if (length > 0 && write(fd, text, (size_t)length) < 0) {
        // The count is only read by the test, which then finds an older one.
    }
    close(fd);
}

int fsync(int fd) {
    static int (*next)(int);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    note();
    return next(fd);
}

int fdatasync(int fd) {
    static int (*next)(int);
    if (!next) next = (int (*)(int))dlsym(RTLD_NEXT, "fdatasync");
    note();
    return next(fd);
}
