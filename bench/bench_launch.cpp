// The launch to the home screen with 20 years of data (7,305 daily notes and their periods),
// against sqlite3 opening the same file and printing every row of every table. Both are whole
// processes, started in turn so that a busy machine disturbs them alike; the summary gives the
// medians and their ratio, and how much of the launch is the process alone.
//
//   build/bench/bench_launch [runs [DATA-FOLDER]]   (the folder, when given, is kept for the runner)

#include <fcntl.h>
#include <spawn.h>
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

using bench::median;

namespace fs = std::filesystem;

// Milliseconds from starting `argv` to its end, its output thrown away; negative on a failure.
double runMilliseconds(const std::vector<std::string>& arguments) {
    const auto begin = std::chrono::steady_clock::now();
    const pid_t child = bench::spawnQuietly(arguments);
    if (child == 0) return -1;
    int status = 0;
    waitpid(child, &status, 0);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? ms : -1;
}

} // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 21;
    const fs::path program = fs::canonical("/proc/self/exe").parent_path().parent_path() / "menolia";
    if (!fs::exists(program)) {
        std::fprintf(stderr, "bench_launch: build the application first (%s)\n", program.c_str());
        return 1;
    }

    // The data folder as the application keeps it, written by a store opened on it here.
    testsupport::TempFolder temporary;
    const fs::path data = argc > 2 ? fs::absolute(argv[2]) : temporary.path();
    fs::create_directories(data);
    bench::openReadyStore(data);
    bench::fillDailyNotes(*MNDataStore::defaultStore().currentDB(), testsupport::LocalDate(1998, 4, 2, 9), 7305);
    foundation::UserDefaults::standard().synchronize();
    const std::string file = MNDataStore::defaultStore().currentDBPath();
    MNDataStore::resetForTesting();

    // Every row of every table of the file, as sqlite3 prints them.
    std::string everyRow;
    {
        DatabaseHandle db = Database::open(file, Database::OpenMode::ReadOnly);
        ResultSet tables = db->executeQuery("SELECT name FROM sqlite_master WHERE type = 'table'");
        while (tables.next()) everyRow += "SELECT * FROM \"" + tables.stringForColumnIndex(0) + "\";";
    }

    setenv("TZ", "America/New_York", 1);
    setenv("LANG", "en_US.UTF-8", 1);
    const std::vector<std::string> launch = {program.string(), "--headless", "--data", data.string(),
                                             "--now", "2018-04-02T09:00", "-e", "launch; dump"};
    const std::vector<std::string> reader = {"sqlite3", file, everyRow};
    // The process alone: the runner started and answering without launching the application.
    const std::vector<std::string> start = {program.string(), "--headless", "--data", data.string(),
                                            "--now", "2018-04-02T09:00", "-e", "dump"};

    if (runMilliseconds(launch) < 0 || runMilliseconds(reader) < 0) { // warm-up, and a check that both run
        std::fprintf(stderr, "bench_launch: the application or sqlite3 failed\n");
        return 1;
    }
    std::vector<double> launches, reads, starts;
    for (int i = 0; i < runs; ++i) {
        launches.push_back(runMilliseconds(launch));
        reads.push_back(runMilliseconds(reader));
        starts.push_back(runMilliseconds(start));
    }
    const double l = median(launches), r = median(reads);
    std::printf("launch to the home screen, 20 years: %.1f ms (fastest %.1f); sqlite3 printing every row: %.1f ms "
                "(fastest %.1f); ratio %.2fx\n",
                l, *std::min_element(launches.begin(), launches.end()), r,
                *std::min_element(reads.begin(), reads.end()), l / r);
    std::printf("of the launch, the process alone (started, its libraries loaded, no application): %.1f ms\n",
                median(starts));
    return 0;
}
