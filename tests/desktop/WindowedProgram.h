#pragma once
// The real program in its desktop window on a virtual X display, for tests that drive it with
// xdotool as a person would with a mouse and a keyboard.

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <regex>
#include <string>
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
#include "tests/desktop/DisplayEvents.h"
#include "tests/support/Shell.h"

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

// The window's counts as its dump tells them (-1: not told).
struct DrawCounts {
    long frames = -1;
    long busyTurns = -1;
};

inline DrawCounts drawCountsIn(const std::string& dump) {
    static const std::regex line(R"(Frames drawn: (\d+), loop turns with work: (\d+))");
    DrawCounts counts;
    for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator(); ++it)
        counts = {std::stol((*it)[1]), std::stol((*it)[2])};
    return counts;
}

// What the file holds from byte `from` on.
inline std::string readFrom(const fs::path& path, std::streamoff from) {
    std::ifstream in(path, std::ios::binary);
    in.seekg(from);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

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

// The processes at `root` and below it, at any depth (the page engine's sandbox sits between).
inline std::vector<pid_t> processTree(pid_t root) {
    std::vector<pid_t> tree{root};
    for (pid_t below : foundation::descendantsOf(root)) tree.push_back(below);
    return tree;
}

// Whether processes, and the ones they started, go on working. A wait for them ends as a hang
// only once none of them has used processor time, or waited for a processor or a disk, for
// `stall`: a busy machine makes them slow, never still for that long. A stopped process is
// still. The stall counts from the construction, or from the last look that saw work.
class Progress {
public:
    static constexpr auto kStall = 20s;
    // How long a step of a wait waits for its answer before the processes are looked at again.
    static constexpr auto kLook = 250ms;

    explicit Progress(std::vector<pid_t> roots, std::chrono::milliseconds stall = kStall)
        : roots_(std::move(roots)), stall_(stall), worked_(std::chrono::steady_clock::now()) {
        seen_ = read();
    }

    // Looks at the processes again; whether they worked since the last look.
    bool look() {
        auto now = read(&rootLeft_);
        worked_at_look_ = now != seen_;
        for (const auto& [pid, activity] : now) worked_at_look_ = worked_at_look_ || activity.working;
        seen_ = std::move(now);
        // Never earlier than a stillness announced ahead (stillUntil): work seen before a reminder
        // is due must not start the stall count that the due time was to hold off.
        if (worked_at_look_) worked_ = std::max(worked_, std::chrono::steady_clock::now());
        return worked_at_look_;
    }
    // Whether the last look saw work.
    bool worked() const { return worked_at_look_; }
    // What they did so far is no sign of work (the answer to the test's own question, say).
    void forget() { seen_ = read(); }
    // Counts as work now (an answer that tells of a change, say).
    void sawWork() { worked_ = std::max(worked_, std::chrono::steady_clock::now()); }
    // A process known to wait for a time of its own (a reminder due) is still until then.
    void stillUntil(std::chrono::steady_clock::time_point until) { worked_ = std::max(worked_, until); }
    // Looks again: false once every root has ended, or on a stall.
    bool going() {
        look();
        return rootLeft_ && std::chrono::steady_clock::now() - worked_ < stall_;
    }
    // Whether a root is left (the last look ended the wait by a stall, then).
    bool rootLeft() const { return rootLeft_; }
    // What the processes were doing at the last look, one line each, for a failure's message.
    std::string describe() const {
        std::string text;
        for (const auto& [pid, seen] : seen_) {
            std::string stat = readAll("/proc/" + std::to_string(pid) + "/stat");
            const auto close = stat.rfind(')');
            text += std::to_string(pid) + " " + stat.substr(stat.find('(') == std::string::npos ? 0 : stat.find('('),
                                                             close == std::string::npos ? 0 : close + 3 - stat.find('(')) +
                    " ticks " + std::to_string(seen.ticks) + "\n";
        }
        return text;
    }
    // The processor time they have used so far, in clock ticks (of those still running).
    unsigned long long ticks() const {
        unsigned long long sum = 0;
        for (const auto& [pid, activity] : seen_) sum += activity.ticks;
        return sum;
    }

private:
    struct Seen {
        unsigned long long ticks = 0;
        bool working = false;
        bool operator==(const Seen& other) const { return ticks == other.ticks; }
        bool operator!=(const Seen& other) const { return !(*this == other); }
    };
    // What each process does, and whether a root is left. A process whose first thread has
    // ended is still ending while other threads of it are left: those are looked at instead.
    std::map<pid_t, Seen> read(bool* rootLeft = nullptr) const {
        std::map<pid_t, Seen> seen;
        if (rootLeft) *rootLeft = false;
        for (pid_t root : roots_)
            for (pid_t pid : processTree(root)) {
                bool left = false;
                if (auto activity = foundation::activityOf(pid)) {
                    seen[pid] = {activity->ticks, activity->working};
                    left = true;
                } else {
                    std::error_code ec;
                    for (auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
                        const pid_t thread = static_cast<pid_t>(std::atoi(task.path().filename().c_str()));
                        if (auto activity = foundation::activityOf(thread); activity && thread != pid) {
                            seen[thread] = {activity->ticks, activity->working};
                            left = true;
                        }
                    }
                }
                if (rootLeft && pid == root) *rootLeft = *rootLeft || left;
            }
        return seen;
    }

    std::vector<pid_t> roots_;
    std::chrono::milliseconds stall_;
    std::chrono::steady_clock::time_point worked_;
    bool worked_at_look_ = false;
    bool rootLeft_ = true;
    std::map<pid_t, Seen> seen_;
};

// Takes `step` again and again while `progress` goes on; each step waits for the answer at most
// Progress::kLook and says whether it came. Whether it came, looked for once more at the end:
// it may have come with the processes' end.
template <class Step>
bool whileGoing(Progress& progress, Step&& step) {
    while (!step()) {
        if (progress.going()) continue;
        if (step()) return true;
        if (progress.rootLeft()) std::fprintf(stderr, "still for a while, no answer:\n%s", progress.describe().c_str());
        return false;
    }
    return true;
}

// Changes to a file as inotify tells them, for waits that look again on each.
class FileWatch {
public:
    FileWatch(const fs::path& path, uint32_t events) : fd_(inotify_init1(IN_CLOEXEC | IN_NONBLOCK)) {
        if (fd_ >= 0 && inotify_add_watch(fd_, path.c_str(), events) < 0) {
            close(fd_);
            fd_ = -1;
        }
    }
    ~FileWatch() {
        if (fd_ >= 0) close(fd_);
    }
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;
    bool ok() const { return fd_ >= 0; }
    // Until the file changes, at most `limit`; what was told is taken.
    void waitForChange(std::chrono::milliseconds limit) {
        pollfd seen{fd_, POLLIN, 0};
        poll(&seen, 1, static_cast<int>(limit.count()));
        std::array<char, 4096> taken;
        while (read(fd_, taken.data(), taken.size()) > 0) {
        }
    }

private:
    int fd_;
};

// Waits until `done` holds, looking again each time `path` sees one of the inotify `events`,
// while `progress` goes on.
inline bool untilWatched(const fs::path& path, uint32_t events, const std::function<bool()>& done, Progress& progress) {
    FileWatch watch(path, events);
    if (!watch.ok()) {
        ADD_FAILURE() << "cannot watch " << path;
        return false;
    }
    return whileGoing(progress, [&] {
        if (done()) return true;
        watch.waitForChange(Progress::kLook);
        return done();
    });
}

// Waits until the file holds `text`, looking again each time it is written to, while
// `progress` goes on.
inline bool fileHolds(const fs::path& file, const std::string& text, Progress& progress) {
    return untilWatched(file, IN_MODIFY, [&] { return readAll(file).find(text) != std::string::npos; }, progress);
}

// A click of the first button at (x, y), in the window's pixels; the exit status of xdotool.
inline int clickInWindow(const std::string& window, int x, int y) {
    return shell("xdotool mousemove --window " + window + " " + std::to_string(x) + " " + std::to_string(y) + " click 1").status;
}

// The first window `xdotool search --onlyvisible <query>` finds, once one is shown, while
// `progress` goes on (the processes that show it); "" if none came. Looked for again each time
// the screen tells of a change.
inline std::string shownWindow(const std::string& query, Progress& progress) {
    WindowEvents screen("root");
    std::string found;
    whileGoing(progress, [&] {
        auto r = shell("xdotool search --onlyvisible " + query);
        if (r.status == 0 && !r.text.empty()) {
            found = r.text.substr(0, r.text.find('\n'));
            return true;
        }
        screen.waitForNews(std::chrono::steady_clock::now() + Progress::kLook);
        return false;
    });
    return found;
}

// Whether `window`, found by `xdotool search --onlyvisible <query>`, is no longer shown, once it
// goes while `progress` goes on. Looked for again each time the screen tells of a change.
inline bool windowGone(const std::string& query, const std::string& window, Progress& progress) {
    WindowEvents screen("root");
    return whileGoing(progress, [&] {
        const auto r = shell("xdotool search --onlyvisible " + query);
        if (("\n" + r.text).find("\n" + window + "\n") == std::string::npos) return true;
        screen.waitForNews(std::chrono::steady_clock::now() + Progress::kLook);
        return false;
    });
}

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

    // When it was started.
    std::chrono::steady_clock::time_point started() const { return started_; }
    // How the program, and what it started, go on working (see Progress).
    Progress progress() const { return Progress({pid_}); }

    // The window's X id, once it is shown; "" once the program has ended, or has stalled while
    // its window was still to come (a hang). A busy machine may take longer than any fixed time
    // to show it: the wait follows the program's progress instead.
    std::string window() {
        Progress going = progress();
        return shownWindow("--pid " + std::to_string(pid_), going);
    }

    // Asks for the dump (SIGUSR2) until an answer holds `text`; that answer, or "" once the
    // program has ended or stalled. See dumpWhere.
    std::string dumpShowing(const std::string& text) {
        return dumpWhere([&](const std::string& dump) { return dump.find(text) != std::string::npos; });
    }
    std::string dumpShowing(const std::string& text, Progress& going) {
        return dumpWhere([&](const std::string& dump) { return dump.find(text) != std::string::npos; }, going);
    }

    // Asks for the dump until an answer is `wanted`, and answers it. Answering is work of its
    // own, so a program still on its way is told from one that will never get there by what
    // else it does: it is asked again once it has used processor time since its last answer, or
    // the screen has drawn, or that answer differed from the one before (its screen, its frames,
    // its loop's turns), which counts as work too. "" once the program has ended, or has done
    // nothing else for Progress::kStall.
    static constexpr auto kAskAgain = std::chrono::seconds(1);
    std::string dumpWhere(const std::function<bool(const std::string&)>& wanted) {
        Progress going = progress();
        return dumpWhere(wanted, going);
    }
    std::string dumpWhere(const std::function<bool(const std::string&)>& wanted, Progress& going) {
        FileWatch watch(out_, IN_MODIFY);
        WindowEvents screen("root");
        if (!watch.ok()) return {};
        std::error_code none;
        std::streamoff from = static_cast<std::streamoff>(fs::file_size(out_, none));
        if (none) from = 0;
        std::string found, last;
        bool asked = false, changed = true;
        auto answered = std::chrono::steady_clock::now();
        whileGoing(going, [&] {
            const bool drew = screen.waitForNews(std::chrono::steady_clock::now());
            // Work that changes nothing on the screen and takes too little time to be counted (a
            // timer that ends a slide under an unchanged screen) shows only in the answer: it is
            // asked for again now and then, and counts as work only when it differs.
            const bool due = std::chrono::steady_clock::now() - answered >= kAskAgain;
            if (!asked && (changed || drew || due || going.worked())) {
                kill(pid_, SIGUSR2);
                asked = true;
            }
            watch.waitForChange(Progress::kLook);
            // A whole answer: from its first line to its last.
            const std::string written = readFrom(out_, from);
            const auto start = written.find("Screen\n");
            const auto end = start == std::string::npos ? start : written.find("\nFrames drawn: ", start);
            const auto close = end == std::string::npos ? end : written.find('\n', end + 1);
            if (close == std::string::npos) return false;
            std::string answer = written.substr(start, close + 1 - start);
            from += static_cast<std::streamoff>(close + 1);
            if (wanted(answer)) {
                found = std::move(answer);
                return true;
            }
            changed = answer != last;
            if (changed) going.sawWork();
            last = std::move(answer);
            going.forget();
            asked = false;
            answered = std::chrono::steady_clock::now();
            return false;
        });
        return found;
    }

    // Waits for the program to end while it goes on working (its ending takes seconds on a
    // busy machine); its exit status or -1.
    int wait() {
        const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        if (process < 0) return -1;
        Progress going = progress();
        whileGoing(going, [&] {
            pollfd ended{process, POLLIN, 0};
            return poll(&ended, 1, static_cast<int>(std::chrono::milliseconds(Progress::kLook).count())) == 1;
        });
        close(process);
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return -1;
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    fs::path out_, err_;
    pid_t pid_ = -1;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

} // namespace desktoptest
