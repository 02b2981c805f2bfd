#pragma once
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace testsupport {

// How the wait for a program we started ended.
enum class ProgramStart { Ready, Ended, Hung };

struct ProgramStartWait {
    // The program, with what it started, has neither used processor time nor waited for one this
    // long: it is hung. A busy machine's program is slow, not stuck, and is waited for.
    std::chrono::milliseconds hangAfter = std::chrono::seconds(20);
    // Changes here (its log, the folder it writes to) wake the wait to look again at once;
    // otherwise it looks every tenth of a second.
    std::filesystem::path watched;
};

// Until `ready()` holds, the program has ended (it is left for the caller to reap) or it hangs.
ProgramStart waitForProgramStart(pid_t pid, const std::function<bool()>& ready, const ProgramStartWait& how = {});

// "ended before answering" or "used no processor time for 20 s", for a failure's message.
std::string describeProgramStart(ProgramStart outcome, const ProgramStartWait& how);

} // namespace testsupport
