#pragma once
// Waits that end when a file or folder changes, for tests that watch what a program writes.

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <functional>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace testsupport {

// Waits until `done` holds, looking again each time `path` sees one of the inotify `events`;
// the bound is only against a hang.
inline bool untilWatched(const std::filesystem::path& path, uint32_t events, const std::function<bool()>& done,
                         std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    const int watch = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    if (watch < 0 || inotify_add_watch(watch, path.c_str(), events) < 0) {
        ADD_FAILURE() << "cannot watch " << path;
        if (watch >= 0) close(watch);
        return false;
    }
    bool held = false;
    while (!(held = done())) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd seen{watch, POLLIN, 0};
        poll(&seen, 1, static_cast<int>(left));
        std::array<char, 4096> taken;
        while (read(watch, taken.data(), taken.size()) > 0) {
        }
    }
    close(watch);
    return held;
}

} // namespace testsupport
