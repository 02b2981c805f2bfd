#pragma once

#include <sys/types.h>

#include <optional>

namespace foundation {

// What a process is doing: the processor time it and the children it waited for have used,
// in clock ticks, and whether it is running or waiting for a processor or a disk (a busy
// machine's program is slow, not stuck). None when it is gone or has ended.
struct ProcessActivity {
    unsigned long long ticks = 0;
    bool working = false;
};

std::optional<ProcessActivity> activityOf(pid_t pid);

} // namespace foundation
