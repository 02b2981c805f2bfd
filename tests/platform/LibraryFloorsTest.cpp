#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/TestEnvironment.h"

namespace {

#ifdef MENOLIA_LAZY_PROBE
struct FloorProbeRun {
    int status = -1; // the exit status; 128 + the signal's number for a run a signal ended
    std::string out;
    std::string err;
};

std::string quotedForShell(const std::string& text) {
    std::string quoted = "'";
    for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::size_t timesSaid(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
    return count;
}

// The probe with the stand-ins in `folders` (before the system's) in place of the real libraries.
FloorProbeRun probeLibrary(const std::string& folders, const std::string& version, const std::string& arguments) {
    testsupport::TempFolder scratch;
    const std::string errFile = (scratch.path() / "stderr").string();
    const std::string command = "LD_LIBRARY_PATH=" + quotedForShell(folders) + " MENOLIA_FAKE_VERSION=" +
                                quotedForShell(version) + " " + quotedForShell(MENOLIA_LAZY_PROBE) + " " + arguments +
                                " 2>" + quotedForShell(errFile);
    FloorProbeRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return run;
    char buffer[256];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.out.append(buffer, n);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::ostringstream err;
    err << std::ifstream(errFile).rdbuf();
    run.err = err.str();
    return run;
}
#endif

// A library older than the program's floor for it is refused when it is loaded, with one message
// naming it, the version found and the one needed, before any of its functions runs: the run
// ends as for a missing library (status 127, not a crash at the first missing function), or,
// for the keyring's library, goes on without it. One at the floor or newer is used.
TEST(LibraryFloorsTest, AnOlderLibraryIsRefusedWithOneClearMessage) {
#ifndef MENOLIA_FAKE_LIBRARIES
    GTEST_SKIP() << "the libraries are linked as usual in this build";
#else
    const std::string fakes = MENOLIA_FAKE_LIBRARIES;
    const std::string atFloor = fakes + "/secret-at-floor:" + fakes;
    struct Case {
        const char* arguments;
        const char* version;
        std::string folders;
        int status;
        const char* out;     // stdout, whole
        const char* message; // said once on stderr; "" for none
    };
    const Case cases[] = {
        {"gtk-4", "4.7.1", fakes, 127, "", "GTK 4.7.1 is older than 4.7.2, the oldest release this program works with; "
                                           "install GTK 4.7.2 or newer\n"},
        {"gtk-4", "4.6.9", fakes, 127, "", "GTK 4.6.9 is older than 4.7.2"},
        {"gtk-4", "3.99.99", fakes, 127, "", "GTK 3.99.99 is older than 4.7.2"},
        {"gtk-4", "4.7.2", fakes, 0, "usable\ncalled 4\n", ""},
        {"gtk-4", "5.0.0", fakes, 0, "usable\ncalled 5\n", ""},
        {"webkitgtk-6.0", "2.41.89", fakes, 127, "", "WebKitGTK 2.41.89 is older than 2.41.90"},
        {"webkitgtk-6.0", "2.41.90", fakes, 0, "usable\ncalled 2\n", ""},
        {"soup-3.0", "3.0.2", fakes, 127, "", "libsoup 3.0.2 is older than 3.0.3"},
        {"soup-3.0", "3.0.3", fakes, 0, "usable\ncalled 3\n", ""},
        {"curl", "7.82.99", fakes, 127, "", "libcurl 7.82.99 is older than 7.83.0"},
        {"curl", "7.83.0", fakes, 0, "usable\ncalled 7.83.0\n", ""},
        {"secret-1", "", fakes, 0, "refused\n",
         "libsecret is older than 0.18 (it has no secret_value_get_text), the oldest release this program works "
         "with; install libsecret 0.18 or newer (menolia goes on without it)\n"},
        {"secret-1", "", atFloor, 0, "usable\ncalled at the floor\n", ""},
        // Recent enough, yet without a function the program calls: said as clearly.
        {"gtk-4 missing", "4.8.0", fakes, 127, "usable\n",
         "GTK 4.8.0 has no gtk_window_new, which this program calls; install GTK 4.7.2 or newer\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.arguments) + " " + c.version);
        const FloorProbeRun run = probeLibrary(c.folders, c.version, c.arguments);
        EXPECT_EQ(run.status, c.status) << run.err;
        EXPECT_EQ(run.out, c.out) << run.err;
        if (*c.message) {
            EXPECT_EQ(timesSaid(run.err, c.message), 1u) << run.err;
            EXPECT_EQ(timesSaid(run.err, "menolia: "), 1u) << run.err;
        } else {
            EXPECT_EQ(run.err, "");
        }
    }
#endif
}

} // namespace
