// Each native screen's first open in a process against a later open, as the headless runner
// drives them with 2 and 20 years of data (a user who has been through every screen). Three
// runs of the runner are taken in turn, so that a busy machine disturbs them alike: the launch
// alone, the launch and one open, the launch and two opens (with a step back between). The
// first open costs the second run less the first; a later one the third less the second. Each
// triple gives a difference of wall and of CPU time; the summary gives the least and the median,
// against the goal of a first open within 16 ms of a later one.
//
//   build/bench/bench_first_open [runs]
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
    std::string open;    // the runner's commands that open it from home
    std::string closeIt; // and go back to home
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
    const std::vector<Screen> screens = {
        {"calendar", "tap \"calendar\"", "back"},
        {"charts summary", "tap \"log/charts\"", "back"},
        {"settings", "tap \"settings\"", "back"},
        {"add note", "tap \"add note\"", "back"},
    };
    bool failed = false;
    for (const int years : {2, 20}) {
        testsupport::TempFolder data;
        bench::writeUserFolder(data.path(), years);
        auto runner = [&](const std::string& script) {
            return std::vector<std::string>{program.string(), "--headless", "--data", data.path().string(),
                                            "--now", "2018-04-02T09:00", "-e", script};
        };
        const auto base = runner("launch; dump");
        for (const Screen& screen : screens) {
            const auto once = runner("launch; " + screen.open + "; dump");
            const auto twice = runner("launch; " + screen.open + "; " + screen.closeIt + "; " + screen.open + "; dump");
            if (bench::run(base).wall < 0 || bench::run(once).wall < 0 || bench::run(twice).wall < 0) {
                std::fprintf(stderr, "bench_first_open: the runner failed on %s\n", screen.name);
                failed = true;
                continue;
            }
            std::vector<double> firstWall, laterWall, firstCpu, laterCpu, extraWall, extraCpu;
            for (int i = 0; i < runs; ++i) {
                const bench::Run b = bench::run(base), o = bench::run(once), t = bench::run(twice);
                if (b.wall < 0 || o.wall < 0 || t.wall < 0) {
                    failed = true;
                    continue;
                }
                firstWall.push_back(o.wall - b.wall);
                laterWall.push_back(t.wall - o.wall);
                firstCpu.push_back(o.cpu - b.cpu);
                laterCpu.push_back(t.cpu - o.cpu);
                extraWall.push_back((o.wall - b.wall) - (t.wall - o.wall));
                extraCpu.push_back((o.cpu - b.cpu) - (t.cpu - o.cpu));
            }
            std::printf("%2d years, %-14s first open %.1f ms wall (least %.1f), %.1f ms CPU (least %.1f); later open "
                        "(with the step back) %.1f ms wall, %.1f ms CPU; first less later: wall least %.1f median "
                        "%.1f ms, CPU least %.1f median %.1f ms (goal under 16)\n",
                        years, screen.name, median(firstWall), least(firstWall), median(firstCpu), least(firstCpu),
                        median(laterWall), median(laterCpu), least(extraWall), median(extraWall), least(extraCpu),
                        median(extraCpu));
            std::fflush(stdout);
        }
    }
    return failed ? 1 : 0;
}
