#pragma once
// Runs the application's headless runner on a road of commands, as a person would from a shell.
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <cerrno>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace roadtest {

struct RoadRun {
    int status = -1;
    std::string output;
};

// The first run of an empty installation greets with the get-started screen: a road that is
// about something else goes past it, declining the account.
inline const std::string kPastFirstRun = "tap \"Let's Get Started!\"; tap \"Skip this step >\"";

inline std::filesystem::path runnerProgram() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "menolia";
}

// A text as one shell word in single quotes.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs a shell command line and collects what it prints, errors included.
inline RoadRun runCommand(const std::string& commandLine) {
    RoadRun run;
    FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
    if (!pipe) return run;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), pipe)) > 0) run.output.append(buffer.data(), n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// In New York time, English, with the data folder and the clock given.
inline RoadRun runRoad(const std::filesystem::path& data, const std::string& now, const std::string& script) {
    return runCommand("TZ=America/New_York LANG=en_US.UTF-8 " + runnerProgram().string() + " --headless --data " +
                      quoted(data.string()) + " --now " + now + " -e " + quoted(script));
}

#ifdef MENOLIA_STANDIN_PATH
// menolia-standin serving a data folder, with further arguments of its own; stopped at the end.
class StandIn {
public:
    StandIn() = default;
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() {
        if (pid_ > 0) kill(pid_, SIGTERM);
    }

    // Starts it and waits until it has written the folder's services.json, for as long as it
    // runs: a busy machine starts it late, not never; one that ends early has failed.
    bool start(const std::filesystem::path& data, const std::string& arguments = "") {
        const std::filesystem::path program = MENOLIA_STANDIN_PATH;
        auto started = runCommand(quoted(program.string()) + " --data " + quoted(data.string()) + " " + arguments +
                                  " >/dev/null 2>&1 & echo $!");
        pid_ = std::atoi(started.output.c_str());
        if (pid_ <= 0) return false;
        // Woken by the file's arrival in the folder (it is written aside and renamed) or by the
        // stand-in's end, never by a timer.
        const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (watch >= 0) inotify_add_watch(watch, data.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE);
        const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        while (!std::filesystem::exists(data / "services.json") && running(pid_)) {
            std::array<pollfd, 2> fds{{{watch, POLLIN, 0}, {process, POLLIN, 0}}};
            // Without a process handle (a kernel before 5.3) its end is looked for now and then.
            if (poll(fds.data(), fds.size(), process >= 0 ? -1 : 100) < 0 && errno != EINTR) break;
            std::array<char, 4096> events;
            while (watch >= 0 && read(watch, events.data(), events.size()) > 0) {
            }
        }
        if (watch >= 0) close(watch);
        if (process >= 0) close(process);
        return std::filesystem::exists(data / "services.json");
    }

private:
    // Alive and not ended: the shell that started it has gone, so it ends unreaped where
    // nothing adopts its children.
    static bool running(pid_t pid) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line)) return false;
        const auto close = line.rfind(')');
        return close != std::string::npos && close + 2 < line.size() && line[close + 2] != 'Z' && line[close + 2] != 'X';
    }

    pid_t pid_ = 0;
};
#endif

} // namespace roadtest
