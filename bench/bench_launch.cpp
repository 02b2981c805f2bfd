// The headless launch to the home screen with 2, 20 and 40 years of data (a note a day, its
// periods, custom catalogue entries and every mirrored setting), against sqlite3 opening the same
// file and printing every row of every table. Both are whole processes, started in turn so that a
// busy machine disturbs them alike; each pair gives a ratio of wall time and one of CPU time
// (user and system), and the launch's peak memory and page faults (steady under load, where the
// times are not). The summary gives the least and the median of the pairs' ratios, and how much
// of the launch is the process alone.
//
//   build/bench/bench_launch [runs [DATA-FOLDER]]   (the folder, when given, keeps each history for
//                                                  the runner, in DATA-FOLDER/2, /20 and /40)

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/BenchSupport.h"
#include "model/MNDataStore.h"

extern char** environ;

namespace {

using bench::least;
using bench::median;

namespace fs = std::filesystem;

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 11;
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "menolia";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_launch: build the application first (%s)\n", program.c_str());
        return 1;
    }
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    bool failed = false;
    for (const int years : {2, 20, 40}) {
        testsupport::TempFolder temporary;
        const fs::path data = argc > 2 ? fs::absolute(argv[2]) / std::to_string(years) : temporary.path();
        const std::string file = bench::writeUserFolder(data, years);

        // Every row of every table of the file, as sqlite3 prints them.
        std::string everyRow;
        {
            DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
            ResultSet tables = db->executeQuery("SELECT name FROM sqlite_master WHERE type = 'table'");
            while (tables.next()) everyRow += "SELECT * FROM \"" + tables.stringForColumnIndex(0) + "\";";
        }
        const std::vector<std::string> launch = {program.string(), "--headless", "--data", data.string(),
                                                 "--now", "2018-04-02T09:00", "-e", "launch; dump"};
        const std::vector<std::string> reader = {"sqlite3", file, everyRow};
        // The process alone: the runner started and answering without launching the application.
        const std::vector<std::string> start = {program.string(), "--headless", "--data", data.string(),
                                                "--now", "2018-04-02T09:00", "-e", "dump"};
        if (bench::run(launch).wall < 0 || bench::run(reader).wall < 0) { // warm-up, and a check that both run
            std::fprintf(stderr, "bench_launch: the application or sqlite3 failed\n");
            return 1;
        }
        std::vector<double> walls, wallRatios, cpus, cpuRatios, peaks, starts, startCpus, faults, readerFaults,
            startFaults;
        for (int i = 0; i < runs; ++i) {
            const bench::Run l = bench::run(launch), r = bench::run(reader), s = bench::run(start);
            if (l.wall < 0 || r.wall < 0 || s.wall < 0) {
                failed = true;
                continue;
            }
            walls.push_back(l.wall);
            wallRatios.push_back(l.wall / r.wall);
            cpus.push_back(l.cpu);
            cpuRatios.push_back(l.cpu / std::max(r.cpu, 0.5));
            peaks.push_back(l.peakMiB);
            starts.push_back(s.wall);
            startCpus.push_back(s.cpu);
            faults.push_back(double(l.faults));
            readerFaults.push_back(double(r.faults));
            startFaults.push_back(double(s.faults));
        }
        if (walls.empty()) return 1;
        std::printf("%2d years: launch %.1f ms wall (least %.1f), %.1f ms CPU (least %.1f); against sqlite3 printing "
                    "every row: wall ratio least %.2fx median %.2fx, CPU ratio least %.2fx median %.2fx; peak memory "
                    "least %.1f median %.1f MiB; the process alone %.1f ms wall, %.1f ms CPU; page faults: launch "
                    "%.0f (least %.0f), sqlite3 %.0f, the process alone %.0f\n",
                    years, median(walls), least(walls), median(cpus), least(cpus), least(wallRatios),
                    median(wallRatios), least(cpuRatios), median(cpuRatios), least(peaks), median(peaks),
                    median(starts), median(startCpus), median(faults), least(faults), median(readerFaults),
                    median(startFaults));
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
