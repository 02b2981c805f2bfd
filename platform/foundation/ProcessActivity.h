#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace foundation {

// What a process is doing: the processor time it and the children it waited for have used,
// in clock ticks, and whether it is running or waiting for a processor or a disk (a busy
// machine's program is slow, not stuck). None when it is gone or has ended.
struct ProcessActivity {
    unsigned long long ticks = 0;
    bool working = false;
};

std::optional<ProcessActivity> activityOf(pid_t pid);

// The same for the processes `pid` started and the ones they started in turn, together: their
// ticks summed, working when any is. Found by the parent each one names, which also finds
// those in a namespace of their own. Reads every process's stat: for long waits, not loops.
ProcessActivity activityOfDescendants(pid_t pid);
// Those processes themselves, found the same way; some may have ended and not yet been waited
// for (a process whose first thread ended while others go on, say).
std::vector<pid_t> descendantsOf(pid_t pid);

} // namespace foundation
