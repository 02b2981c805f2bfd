#pragma once
// What the benchmarks of the desktop window share: the window's process, whose standard output
// (its view dumps, asked for with SIGUSR2) comes through a pipe, and a session bus for it.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace bench {

// A window process whose standard output comes through a pipe.
struct WindowProcessBase {
    pid_t pid = 0;
    int out = -1;
    std::string text;

    bool start(const std::vector<std::string>& arguments) {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        std::vector<char*> argv;
        for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
        return spawned == 0;
    }
    void end() {
        if (pid == 0) return;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        close(out);
        pid = 0;
    }
};

// A session bus for the windows, as every desktop has, while the object lives; none when one
// is given already.
struct SessionBus {
    pid_t pid = 0;
    SessionBus() {
        const char* given = std::getenv("DBUS_SESSION_BUS_ADDRESS");
        if (given && *given) return;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return;
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        if (posix_spawnp(&pid, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid = 0;
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        std::string address;
        char c;
        while (pid && read(fds[0], &c, 1) == 1 && c != '\n') address += c;
        close(fds[0]);
        if (!address.empty()) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~SessionBus() {
        if (pid == 0) return;
        kill(pid, SIGTERM);
        waitpid(pid, nullptr, 0);
    }
};

} // namespace bench
