// Starting the storage peer on a busy machine: its wait follows the program, not the clock.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/MotoServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace std::chrono_literals;

// A stand-in for the server program: a bash script given the server's arguments
// (-H <host> -p <port>).
struct PeerStartCase {
    const char* name;
    const char* script;
    bool answers;
    std::vector<std::string> problemHas;
};

TEST(MotoServerStartTest, TheStartWaitsForAWorkingProgramAndEndsForAnEndedOrHungOne) {
    // The wait's limit is short here; what each stand-in does takes longer than it.
    const auto limit = 2s;
    const PeerStartCase cases[] = {
        // A loaded machine: seconds of processor time before it listens.
        {"works longer than the limit before it listens",
         "SECONDS=0; while (( SECONDS < 4 )); do :; done\n"
         "cd \"$(dirname \"$0\")\" && exec /usr/bin/python3 -m http.server -b \"$2\" \"$4\"\n",
         true, {}},
        // A launcher whose work is done by a command it waits for.
        {"works in a command it waits for",
         "bash -c 'SECONDS=0; while (( SECONDS < 4 )); do :; done'\n"
         "cd \"$(dirname \"$0\")\" && exec /usr/bin/python3 -m http.server -b \"$2\" \"$4\"\n",
         true, {}},
        {"ends before it answers", "echo 'no such option: -H' >&2; exit 2\n", false,
         {"ended before answering", "no such option: -H"}},
        // Another program took the port between its choice and the server's bind: a new port.
        {"finds its port taken once",
         "cd \"$(dirname \"$0\")\"\n"
         "if [[ ! -e tried ]]; then touch tried; echo \"Address already in use\"; "
         "echo \"Port $4 is in use by another program.\"; exit 1; fi\n"
         "exec /usr/bin/python3 -m http.server -b \"$2\" \"$4\"\n",
         true, {}},
        {"finds every port taken",
         "echo \"Address already in use\"; echo \"Port $4 is in use by another program.\"; exit 1\n", false,
         {"ended before answering", "is in use by another program"}},
        {"hangs without working", "echo 'waiting for nothing'; cd \"$(dirname \"$0\")\" && mkfifo idle && exec cat idle\n", false,
         {"used no processor time for 2 s", "waiting for nothing"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempFolder folder;
        const auto program = folder.path() / "moto_server";
        std::ofstream(program) << "#!/usr/bin/env bash\n" << c.script;
        chmod(program.c_str(), 0700);

        std::string problem;
        const auto server = testsupport::MotoServer::launch(program.string(), problem, limit);
        EXPECT_EQ(server != nullptr, c.answers) << problem;
        for (const auto& words : c.problemHas) EXPECT_NE(problem.find(words), std::string::npos) << problem;
    }
}

} // namespace
