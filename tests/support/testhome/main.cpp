// menolia-test-home COMMAND [ARGUMENT...]: runs the command in a home of its own (see
// ScratchHome), for the tests that are not test programs of ours; its exit status is the
// command's.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tests/support/ScratchHome.h"

extern char** environ;

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: menolia-test-home COMMAND [ARGUMENT...]\n");
        return 2;
    }
    testsupport::ScratchHome home;
    if (!home.ok()) {
        std::fprintf(stderr, "menolia-test-home: cannot make a home in %s\n", home.path().c_str());
        return 1;
    }
    pid_t pid = -1;
    if (const int failed = posix_spawnp(&pid, argv[1], nullptr, nullptr, argv + 1, environ); failed != 0) {
        std::fprintf(stderr, "menolia-test-home: %s: %s\n", argv[1], std::strerror(failed));
        return 127;
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return 1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
