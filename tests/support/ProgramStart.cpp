#include "tests/support/ProgramStart.h"

#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <optional>

#include "platform/foundation/ProcessActivity.h"

namespace testsupport {

namespace {

using Clock = std::chrono::steady_clock;

// Whether the program has done something since the last call. Its descendants are looked at
// only while it has done nothing itself: reading all of /proc is not for every turn.
class Progress {
public:
    explicit Progress(pid_t pid) : pid_(pid) {}
    // None once the program has ended.
    std::optional<bool> advanced() {
        const auto own = foundation::activityOf(pid_);
        if (!own) return std::nullopt;
        const bool moved = own->working || own->ticks != ownTicks_;
        ownTicks_ = own->ticks;
        if (moved) {
            descendantsSeen_ = false;
            return true;
        }
        const auto descendants = foundation::activityOfDescendants(pid_);
        const bool theyMoved = descendants.working || (descendantsSeen_ && descendants.ticks != descendantsTicks_);
        descendantsTicks_ = descendants.ticks;
        descendantsSeen_ = true;
        return theyMoved;
    }

private:
    pid_t pid_;
    unsigned long long ownTicks_ = 0;
    unsigned long long descendantsTicks_ = 0;
    bool descendantsSeen_ = false;
};

} // namespace

ProgramStart waitForProgramStart(pid_t pid, const std::function<bool()>& ready, const ProgramStartWait& how) {
    // Woken by the program's end (its process handle) and by changes to what it writes.
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
    int watch = how.watched.empty() ? -1 : inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch >= 0 &&
        inotify_add_watch(watch, how.watched.c_str(), IN_MODIFY | IN_CLOSE_WRITE | IN_MOVED_TO | IN_CREATE) < 0) {
        close(watch);
        watch = -1;
    }
    Progress progress(pid);
    auto progressed = Clock::now();
    ProgramStart outcome = ProgramStart::Ended;
    for (;;) {
        if (ready()) {
            outcome = ProgramStart::Ready;
            break;
        }
        const auto advanced = progress.advanced();
        if (!advanced) {
            // What it did as it ended may have made it ready (a file written last).
            if (ready()) outcome = ProgramStart::Ready;
            break;
        }
        if (*advanced) {
            progressed = Clock::now();
        } else if (Clock::now() - progressed > how.hangAfter) {
            outcome = ProgramStart::Hung;
            break;
        }
        std::array<pollfd, 2> fds{{{ended, POLLIN, 0}, {watch, POLLIN, 0}}};
        if (poll(fds.data(), fds.size(), 100) < 0 && errno != EINTR) break;
        std::array<char, 4096> events;
        while (watch >= 0 && read(watch, events.data(), events.size()) > 0) {
        }
    }
    if (watch >= 0) close(watch);
    if (ended >= 0) close(ended);
    return outcome;
}

std::string describeProgramStart(ProgramStart outcome, const ProgramStartWait& how) {
    switch (outcome) {
    case ProgramStart::Ready: return "answered";
    case ProgramStart::Ended: return "ended before answering";
    case ProgramStart::Hung:
        return "used no processor time for " +
               std::to_string(std::chrono::duration_cast<std::chrono::seconds>(how.hangAfter).count()) + " s";
    }
    return "";
}

} // namespace testsupport
