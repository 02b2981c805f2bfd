// The virtual displays the window tests run on, started by many tests at once as a busy test
// run does.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "tests/desktop/WindowedProgram.h"

namespace {

using namespace desktoptest;

TEST(VirtualDisplayTest, DisplaysStartedAtOnceAreEachTheirOwn) {
    // Each process starts a display and tells its name if a client of its own gets in: another
    // test's server on the same number turns it away. All start together, and hold their
    // displays until every one has answered, so that no number is free again meanwhile.
    constexpr int kAtOnce = 16;
    int names[2], go[2], done[2];
    ASSERT_EQ(pipe(names), 0);
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(done), 0);
    std::vector<pid_t> children;
    for (int i = 0; i < kAtOnce; ++i) {
        pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(names[0]);
            close(go[1]);
            close(done[1]);
            char c;
            if (read(go[0], &c, 1) != 0) _exit(2);
            {
                VirtualDisplay display;
                std::string line = "-\n";
                if (display.ok() && shell("xdpyinfo >/dev/null").status == 0) line = std::string(std::getenv("DISPLAY")) + "\n";
                if (write(names[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) _exit(2);
                if (read(done[0], &c, 1) != 0) _exit(2);
            }
            _exit(0);
        }
        children.push_back(child);
    }
    close(names[1]);
    close(go[0]);
    close(done[0]);
    close(go[1]);
    std::string all;
    char buf[256];
    for (ssize_t n; std::count(all.begin(), all.end(), '\n') < kAtOnce && (n = read(names[0], buf, sizeof buf)) > 0;)
        all.append(buf, static_cast<size_t>(n));
    close(names[0]);
    close(done[1]);
    for (pid_t child : children) waitpid(child, nullptr, 0);
    std::set<std::string> distinct;
    size_t from = 0;
    for (size_t end; (end = all.find('\n', from)) != std::string::npos; from = end + 1) {
        const std::string name = all.substr(from, end - from);
        EXPECT_NE(name, "-") << "a display that did not let its own client in:\n" << all;
        distinct.insert(name);
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kAtOnce)) << all;
}

} // namespace
