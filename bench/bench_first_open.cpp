// Each native screen's first open in a process against a later open in the same process, as
// the headless runner drives them with 2, 20, 40 and 80 years of data (a user who has been
// through every screen). The runner takes its commands one a line from a pipe; each is followed by "badge",
// whose answer tells that the command is done, so each open is timed where the runner is (its
// launch and start-up are not in the figures). One process a screen and a run: launch, open,
// back home, open again. Each run pairs the first open with the later one; the summary gives
// the least and the median of the differences, against the goal of 16 ms.
//
//   build/bench/bench_first_open [runs] [years...]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"

namespace {

namespace fs = std::filesystem;

using bench::least;
using bench::median;

struct Screen {
    const char* name;
    std::string open;    // the runner's command that opens it from home
    std::string closeIt; // and goes back home
};

// The headless runner reading commands from a pipe.
class Runner {
public:
    Runner(const fs::path& program, const fs::path& data) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDERR_FILENO);
            close(in[1]);
            close(out[0]);
            execl(program.c_str(), program.c_str(), "--headless", "--data", data.c_str(), "--now", "2018-04-02T09:00",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        toRunner_ = fdopen(in[1], "w");
        fromRunner_ = fdopen(out[0], "r");
    }
    ~Runner() {
        if (toRunner_) std::fclose(toRunner_);
        if (fromRunner_) std::fclose(fromRunner_);
        if (pid_ > 0) {
            int status = 0;
            waitpid(pid_, &status, 0);
        }
    }
    Runner(const Runner&) = delete;
    Runner& operator=(const Runner&) = delete;

    // The milliseconds from sending `command` to the runner's being done with it; negative when
    // the runner ended first.
    double time(const std::string& command) {
        if (!toRunner_ || !fromRunner_) return -1;
        const auto start = std::chrono::steady_clock::now();
        std::fprintf(toRunner_, "%s\nbadge\n", command.c_str());
        std::fflush(toRunner_);
        char line[4096];
        while (std::fgets(line, sizeof line, fromRunner_)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            if (!text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); }))
                return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
        return -1;
    }

private:
    pid_t pid_ = -1;
    std::FILE* toRunner_ = nullptr;
    std::FILE* fromRunner_ = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 9;
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "menolia";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_first_open: build the application first (%s)\n", program.c_str());
        return 1;
    }
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    signal(SIGPIPE, SIG_IGN);
    const std::vector<Screen> screens = {
        {"calendar", "tap \"calendar\"", "tap \"Home\""},
        {"charts summary", "tap \"log/charts\"", "tap \"Home\""},
        {"settings", "tap \"settings\"", "tap \"Home\""},
        {"add note", "tap \"add note\"", "tap \"Cancel\""},
    };
    bool failed = false;
    std::vector<int> ages;
    for (int i = 2; i < argc; ++i) ages.push_back(std::max(1, std::atoi(argv[i])));
    if (ages.empty()) ages = {2, 20, 40, 80};
    for (const int years : ages) {
        testsupport::TempFolder data;
        bench::writeUserFolder(data.path(), years);
        for (const Screen& screen : screens) {
            std::vector<double> first, later, extra;
            for (int i = 0; i < runs; ++i) {
                Runner runner(program, data.path());
                const double launched = runner.time("launch");
                const double once = runner.time(screen.open);
                const double back = runner.time(screen.closeIt);
                const double again = runner.time(screen.open);
                runner.time(screen.closeIt);
                runner.time("quit");
                if (launched < 0 || once < 0 || back < 0 || again < 0) {
                    failed = true;
                    continue;
                }
                first.push_back(once);
                later.push_back(again);
                extra.push_back(once - again);
            }
            if (first.empty()) {
                std::fprintf(stderr, "bench_first_open: the runner failed on %s\n", screen.name);
                continue;
            }
            std::printf("%2d years, %-14s first open %.1f ms (least %.1f), later open %.1f ms (least %.1f); first "
                        "less later: least %.1f, median %.1f ms (goal under 16)\n",
                        years, screen.name, median(first), least(first), median(later), least(later), least(extra),
                        median(extra));
            std::fflush(stdout);
        }
    }
    return failed ? 1 : 0;
}
