#pragma once
// The real program in its desktop window on a virtual X display, for tests that drive it with
// xdotool as a person would with a mouse and a keyboard.

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/foundation/ProcessActivity.h"
#include "tests/support/Shell.h"
#include "tests/support/WatchedPath.h"

extern char** environ;

namespace desktoptest {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

inline fs::path program() { return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "menolia"; }

using Output = testsupport::ShellOutput;
using testsupport::shell;

inline std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What the file holds from byte `from` on.
inline std::string readFrom(const fs::path& path, std::streamoff from) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

using testsupport::untilWatched;

// A virtual display for the test process and what it starts. The server picks a free display
// number itself (-displayfd) and tells it once it takes connections: xvfb-run -a picks one
// before its server claims it, and tests starting theirs at once are then handed the same
// number. It lives while its shell waits on the pipe; closing the pipe ends it.
class VirtualDisplay {
public:
    // Tall enough for the window at scale 2 (1334 pixels) unless told otherwise.
    explicit VirtualDisplay(const std::string& screen = "800x1400") {
        for (auto& [name, saved] : saved_)
            if (const char* value = std::getenv(name)) saved = value;
        // The server takes the cookie of every entry in the file at its start, whatever their
        // number; clients look for it under the display's number, added once it is known.
        char authority[] = "/tmp/menolia-display-XXXXXX";
        int file = mkstemp(authority);
        if (file < 0) return;
        close(file);
        authority_ = authority;
        const std::string cookie = randomCookie();
        if (cookie.empty()) return;
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 3);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        const std::string size = screen + "x24";
        // Only the server keeps the number's pipe open: it ends at once if the server does.
        const char* argv[] = {"sh", "-c",
                              "xauth -q -f \"$1\" add :0 . \"$2\" || exit 1\n"
                              "Xvfb -displayfd 3 -screen 0 \"$3\" -nolisten tcp -auth \"$1\" & server=$!\n"
                              "exec 3>&-\n"
                              "cat >/dev/null\n"
                              "kill $server; wait $server",
                              "sh", authority, cookie.c_str(), size.c_str(), nullptr};
        int rc = posix_spawnp(&pid_, "sh", &actions, nullptr, const_cast<char* const*>(argv), environ);
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        keep_ = in[1];
        fcntl(keep_, F_SETFD, FD_CLOEXEC);
        if (rc != 0) {
            pid_ = -1;
            close(out[0]);
            return;
        }
        std::string number;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') number += c;
        close(out[0]);
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) return;
        const std::string display = ":" + number;
        if (shell("xauth -q -f '" + authority_.string() + "' add " + display + " . " + cookie).status != 0) return;
        display_ = display;
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("XAUTHORITY", authority_.c_str(), 1);
    }
    ~VirtualDisplay() {
        if (keep_ >= 0) close(keep_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
        for (auto& [name, saved] : saved_) {
            if (saved) setenv(name, saved->c_str(), 1);
            else unsetenv(name);
        }
        std::error_code ec;
        if (!authority_.empty()) fs::remove(authority_, ec);
    }
    bool ok() const { return !display_.empty(); }

private:
    // The display's cookie: 16 random bytes in hexadecimal, as xauth takes it.
    static std::string randomCookie() {
        std::ifstream random("/dev/urandom", std::ios::binary);
        std::array<unsigned char, 16> bytes{};
        if (!random.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) return {};
        std::string hex;
        for (unsigned char b : bytes) {
            char two[3];
            std::snprintf(two, sizeof two, "%02x", b);
            hex += two;
        }
        return hex;
    }

    pid_t pid_ = -1;
    int keep_ = -1;
    fs::path authority_;
    std::string display_;
    std::array<std::pair<const char*, std::optional<std::string>>, 2> saved_{{{"DISPLAY", {}}, {"XAUTHORITY", {}}}};
};

// The program in its desktop window, its standard output and error in files.
class WindowedProgram {
public:
    // `through` is a command the program is started by (setpriv ..., say).
    WindowedProgram(const fs::path& folder, const std::vector<std::string>& arguments, const std::vector<std::string>& through = {})
        : out_(folder / "out.txt"), err_(folder / "err.txt") {
        std::vector<std::string> args = through;
        for (const auto& each : std::vector<std::string>{program().string(), "--data", (folder / "data").string()}) args.push_back(each);
        args.insert(args.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~WindowedProgram() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }
    std::string output() const { return readAll(out_); }
    std::string errors() const { return readAll(err_); }

    // The window's X id, once it is shown; "" once the program has ended, or has used no CPU
    // time for 20 s while its window was still to come (a hang). A busy machine may take longer
    // than any fixed time to show it: the wait follows the program's progress instead.
    std::string window() {
        auto progressed = std::chrono::steady_clock::now();
        auto used = foundation::activityOf(pid_);
        for (;;) {
            auto r = shell("timeout 2 xdotool search --sync --onlyvisible --pid " + std::to_string(pid_));
            if (r.status == 0) return r.text.substr(0, r.text.find('\n'));
            const auto now = foundation::activityOf(pid_);
            if (!now) return std::string(); // ended
            if (!used || now->ticks != used->ticks) {
                used = now;
                progressed = std::chrono::steady_clock::now();
            } else if (std::chrono::steady_clock::now() - progressed > 20s) {
                return std::string();
            }
        }
    }

    // Asks for the dump (SIGUSR2) until the newest one holds `text`; answers it or "". It asks
    // again only once the last answer is written, so the wait ends with the program's answer.
    // The bound allows a busy machine's pace: the loop that answers also starts the page engine
    // after the first frames, which holds it for seconds there.
    std::string dumpShowing(const std::string& text, std::chrono::milliseconds limit = 20000ms) {
        std::string found;
        std::error_code none;
        std::streamoff asked = static_cast<std::streamoff>(fs::file_size(out_, none));
        if (none) asked = 0;
        kill(pid_, SIGUSR2);
        untilWatched(out_, IN_MODIFY, [&] {
            std::string answer = readFrom(out_, asked);
            auto last = answer.rfind("Screen\n");
            if (last == std::string::npos) return false;
            if (answer.find(text, last) != std::string::npos) {
                found = answer.substr(last);
                return true;
            }
            asked += static_cast<std::streamoff>(answer.size());
            kill(pid_, SIGUSR2);
            return false;
        }, limit);
        return found;
    }

    // Waits for the program to end (bounded at a busy machine's pace, where its ending takes
    // seconds); its exit status or -1.
    int wait(std::chrono::milliseconds limit = 20000ms) {
        const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (process < 0) return -1;
        pollfd ended{process, POLLIN, 0};
        int ready;
        do ready = poll(&ended, 1, static_cast<int>(limit.count()));
        while (ready < 0 && errno == EINTR);
        close(process);
        int status = 0;
        if (ready != 1 || waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
};

} // namespace desktoptest
