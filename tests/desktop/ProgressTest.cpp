// The window tests' waits follow what the processes they wait for do, not the clock: they go
// on while those work, however slowly a busy machine lets them, and end when they are still.

#include <gtest/gtest.h>

#include <thread>

#include "tests/desktop/WindowedProgram.h"
#include "tests/support/TestEnvironment.h"

namespace {

using namespace desktoptest;

// A shell script run in `folder`, ended with the object.
class Script {
public:
    Script(const fs::path& folder, const std::string& script) {
        const std::string command = "cd '" + folder.string() + "' && " + script;
        const char* argv[] = {"sh", "-c", command.c_str(), nullptr};
        if (posix_spawnp(&pid_, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
    }
    ~Script() {
        if (pid_ <= 0) return;
        // Its children too: they are in its process group only if it made one, so by the tree.
        for (pid_t each : processTree(pid_)) kill(each, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

TEST(ProgressTest, AWaitGoesOnWhileTheProcessesWorkAndEndsWhenTheyAreStill) {
    testsupport::TempFolder folder;
    struct Case {
        const char* name;
        const char* script;
        bool stopped;     // stopped once started (it works until then)
        bool answered;    // the wait ends with the answer, not as a stall
        bool workedFirst; // the wait ends only after its work, which it marks with a file
    };
    // The stall is short next to the work (half a second or more): a wait that followed the clock
    // would end first.
    const Case cases[] = {
        {"its child works while it waits for the child",
         "(i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done; touch answer) & wait", false, true, false},
        {"it works, then waits on a pipe nobody writes, without answering",
         "i=0; while [ $i -lt 300000 ]; do i=$((i+1)); done; touch worked; mkfifo idle; exec cat idle", false, false,
         true},
        {"it is stopped while it works", "while :; do :; done", true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(folder.path() / "answer");
        fs::remove(folder.path() / "worked");
        Script script(folder.path(), c.script);
        ASSERT_GT(script.pid(), 0);
        if (c.stopped) {
            kill(script.pid(), SIGSTOP);
            int status = 0;
            ASSERT_EQ(waitpid(script.pid(), &status, WUNTRACED), script.pid());
            ASSERT_TRUE(WIFSTOPPED(status));
        }
        Progress going({script.pid()}, 100ms);
        EXPECT_EQ(untilWatched(folder.path(), IN_CREATE, [&] { return fs::exists(folder.path() / "answer"); }, going), c.answered);
        EXPECT_TRUE(!c.workedFirst || fs::exists(folder.path() / "worked")) << "ended while it worked";
    }
}

// A program known to sleep until a time of its own (a reminder due) may work before then, at its
// start say: that work does not bring the end of its announced stillness forward.
TEST(ProgressTest, WorkBeforeAnAnnouncedStillnessKeepsItsEnd) {
    testsupport::TempFolder folder;
    Script script(folder.path(), "while :; do :; done");
    ASSERT_GT(script.pid(), 0);
    Progress going({script.pid()}, 100ms);
    going.stillUntil(std::chrono::steady_clock::now() + 1h);
    // Seen at work, then still (stopped) for ten stalls.
    while (!going.look()) {
    }
    kill(script.pid(), SIGSTOP);
    int status = 0;
    ASSERT_EQ(waitpid(script.pid(), &status, WUNTRACED), script.pid());
    going.forget();
    const auto end = std::chrono::steady_clock::now() + 10 * 100ms;
    while (std::chrono::steady_clock::now() < end) ASSERT_TRUE(going.going()) << "the stillness ended with the work seen before it";
}

// A program's first thread may end before its others (they tear the page engine down, say): it
// is still ending while they work, which no wait for it takes as its end or as a stall.
TEST(ProgressTest, AProcessWhoseFirstThreadEndedGoesOnInItsOtherThreads) {
    testsupport::TempFolder folder;
    const fs::path answer = folder.path() / "answer";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::thread([answer] {
            // About a second of work, long past the stall.
            volatile unsigned long sum = 0;
            for (unsigned long i = 0; i < 1'000'000'000UL; ++i) sum = sum + i;
            std::ofstream(answer) << sum;
            _exit(0);
        }).detach();
        // Only this thread ends (no unwinding: the test's objects belong to the test).
        syscall(SYS_exit, 0);
    }
    Progress going({child}, 100ms);
    EXPECT_TRUE(untilWatched(folder.path(), IN_CLOSE_WRITE, [&] { return fs::exists(answer); }, going));
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
}

// A program asked for its dump again and again answers each time: that is no progress towards
// what it does not show, and the wait ends once it does nothing else.
TEST(ProgressTest, AProgramThatNeverShowsWhatIsAskedForEndsTheDumpsWait) {
    testsupport::TempFolder folder;
    VirtualDisplay display;
    ASSERT_TRUE(display.ok());
    WindowedProgram app(folder.path(), {});
    ASSERT_FALSE(app.window().empty()) << app.errors();
    ASSERT_FALSE(app.dumpShowing("Screen").empty()) << app.output() << app.errors();
    Progress going({app.pid()}, 2s);
    int answers = 0;
    EXPECT_TRUE(app.dumpWhere([&](const std::string&) { return ++answers, false; }, going).empty());
    EXPECT_GE(answers, 1);
    kill(app.pid(), SIGTERM);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace
