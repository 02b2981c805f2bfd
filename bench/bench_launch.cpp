// The headless launch to the home screen with 2, 20, 40 and 80 years of data (a note a day, its
// periods, custom catalogue entries and every mirrored setting), against two floors: the
// simplest program doing the same work (bench_bare_text_launch: it opens the same file, prints
// every row of every table and lays out one screen of text with the application's text stack,
// fontconfig, pango and cairo), the floor of short histories; and sqlite3 opening the file and
// printing every row of every table, the floor once the rows outweigh the start. All are whole
// processes, started in turn, the order turning each round, so that a busy machine disturbs
// them alike; each round gives a ratio of wall time and one of CPU time (user and system) to
// each floor, and the launch's peak memory and page faults (steady under load, where the times
// are not). The summary gives the least and the median of the rounds' ratios, and how much of
// the launch is the process alone.
//
//   build/bench/bench_launch [runs [DATA-FOLDER]]   (the folder, when given, keeps each history for
//                                                  the runner, in DATA-FOLDER/2, /20, /40 and /80)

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
    const fs::path folder = fs::canonical("/proc/self/exe").parent_path();
    const fs::path program = folder.parent_path() / "menolia";
    const fs::path textFloor = folder / "bench_bare_text_launch";
    for (const fs::path& needed : {program, textFloor}) {
        if (!fs::exists(needed)) {
            std::fprintf(stderr, "bench_launch: build %s first\n", needed.c_str());
            return 1;
        }
    }
    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    bool failed = false;
    for (const int years : {2, 20, 40, 80}) {
        testsupport::TempFolder temporary;
        const fs::path data = argc > 2 ? fs::absolute(argv[2]) / std::to_string(years) : temporary.path();
        // A history written over a kept one would be added to it, and timed as twice the years.
        if (std::error_code ec; argc > 2 && fs::exists(data, ec) && !fs::is_empty(data, ec)) {
            std::fprintf(stderr, "bench_launch: %s is not empty; give a folder without earlier histories\n",
                         data.c_str());
            return 1;
        }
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
        const std::vector<std::string> text = {textFloor.string(), file};
        // The process alone: the runner started and answering without launching the application.
        const std::vector<std::string> start = {program.string(), "--headless", "--data", data.string(),
                                                "--now", "2018-04-02T09:00", "-e", "dump"};
        // Warm-up, and a check that each runs.
        if (bench::run(launch).wall < 0 || bench::run(reader).wall < 0 || bench::run(text).wall < 0) {
            std::fprintf(stderr, "bench_launch: the application, sqlite3 or the text floor failed\n");
            return 1;
        }
        std::vector<double> walls, cpus, peaks, starts, startCpus, faults, readerFaults, textFaults, startFaults;
        std::vector<double> readerWalls, readerCpus, textWalls, textCpus;
        std::vector<double> readerWallRatios, readerCpuRatios, textWallRatios, textCpuRatios;
        for (int i = 0; i < runs; ++i) {
            // The order turns each round, so that no one always follows the same neighbour.
            bench::Run l, r, t;
            switch (i % 3) {
            case 0: l = bench::run(launch), r = bench::run(reader), t = bench::run(text); break;
            case 1: r = bench::run(reader), t = bench::run(text), l = bench::run(launch); break;
            default: t = bench::run(text), l = bench::run(launch), r = bench::run(reader); break;
            }
            const bench::Run s = bench::run(start);
            if (l.wall < 0 || r.wall < 0 || t.wall < 0 || s.wall < 0) {
                failed = true;
                continue;
            }
            walls.push_back(l.wall);
            cpus.push_back(l.cpu);
            readerWalls.push_back(r.wall);
            readerCpus.push_back(r.cpu);
            textWalls.push_back(t.wall);
            textCpus.push_back(t.cpu);
            readerWallRatios.push_back(l.wall / r.wall);
            readerCpuRatios.push_back(l.cpu / std::max(r.cpu, 0.5));
            textWallRatios.push_back(l.wall / t.wall);
            textCpuRatios.push_back(l.cpu / std::max(t.cpu, 0.5));
            peaks.push_back(l.peakMiB);
            starts.push_back(s.wall);
            startCpus.push_back(s.cpu);
            faults.push_back(double(l.faults));
            readerFaults.push_back(double(r.faults));
            textFaults.push_back(double(t.faults));
            startFaults.push_back(double(s.faults));
        }
        if (walls.empty()) return 1;
        std::printf("%2d years: launch %.1f ms wall (least %.1f), %.1f ms CPU (least %.1f); peak memory least %.1f "
                    "median %.1f MiB; the process alone %.1f ms wall, %.1f ms CPU\n",
                    years, median(walls), least(walls), median(cpus), least(cpus), least(peaks), median(peaks),
                    median(starts), median(startCpus));
        std::printf("    against the text-stack program (%.1f ms wall, %.1f ms CPU): wall ratio least %.2fx median "
                    "%.2fx, CPU ratio least %.2fx median %.2fx\n",
                    median(textWalls), median(textCpus), least(textWallRatios), median(textWallRatios),
                    least(textCpuRatios), median(textCpuRatios));
        std::printf("    against sqlite3 printing every row (%.1f ms wall, %.1f ms CPU): wall ratio least %.2fx median "
                    "%.2fx, CPU ratio least %.2fx median %.2fx\n",
                    median(readerWalls), median(readerCpus), least(readerWallRatios), median(readerWallRatios),
                    least(readerCpuRatios), median(readerCpuRatios));
        std::printf("    page faults: launch %.0f (least %.0f), the text-stack program %.0f, sqlite3 %.0f, the process "
                    "alone %.0f\n",
                    median(faults), least(faults), median(textFaults), median(readerFaults), median(startFaults));
        std::fflush(stdout);
    }
    return failed ? 1 : 0;
}
