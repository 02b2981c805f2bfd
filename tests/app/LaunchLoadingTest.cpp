#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"

namespace {

// A launch to the home screen, drawn, loads neither the web engine nor the desktop toolkit nor
// OpenSSL: they load when a page, the window or the network first needs them. Nor the locale
// data, the XML reader, JPEG or ZIP. The loader's own log names every library it loads.
TEST(LaunchLoadingTest, ALaunchToTheDrawnHomeScreenLoadsNeitherTheWebEngineNorTheToolkit) {
    testsupport::TempFolder folder;
    const std::filesystem::path picture = folder.path() / "home.png";
    const roadtest::RoadRun run = roadtest::runCommand(
        "LD_DEBUG=files TZ=America/New_York LANG=en_US.UTF-8 " + roadtest::runnerProgram().string() +
        " --headless --data " + roadtest::quoted((folder.path() / "data").string()) + " --now 2018-04-02T09:00 -e " +
        roadtest::quoted("launch; wait 1; " + roadtest::kPastFirstRun + "; snapshot " + picture.string() + "; dump"));
    ASSERT_EQ(run.status, 0) << run.output;
    ASSERT_NE(run.output.find("file=libsqlite3"), std::string::npos) << "the loader's log is missing";
    EXPECT_NE(run.output.find("MainViewController"), std::string::npos);
    for (const char* library : {"libwebkitgtk-6.0.so", "libgtk-4.so", "libjavascriptcoregtk-6.0.so", "libgstreamer-1.0.so",
                                "libssl.so", "libcrypto.so", "libsecret-1.so", "libicuuc.so", "libicui18n.so",
                                "libxml2.so", "libjpeg.so", "libminizip.so"})
        EXPECT_EQ(run.output.find(std::string("file=") + library), std::string::npos) << library;
    EXPECT_GT(std::filesystem::file_size(picture), 10000u);
}

// A launch of an installation in use leaves the settings file as it was: rewriting it, each
// time flushed to the disk, held up every launch, while the units went from the language to
// the data and back.
TEST(LaunchLoadingTest, ALaterLaunchLeavesTheSettingsFileAsItWas) {
    testsupport::TempFolder folder;
    const std::filesystem::path data = folder.path() / "data";
    const auto identity = [&] {
        struct stat info {};
        return ::stat((data / "defaults.json").c_str(), &info) == 0 ? static_cast<long>(info.st_ino) : -1L;
    };
    roadtest::RoadRun run = roadtest::runRoad(data, "2018-04-02T09:00", "launch; wait 1; " + roadtest::kPastFirstRun);
    ASSERT_EQ(run.status, 0) << run.output;
    run = roadtest::runRoad(data, "2018-04-02T09:05", "launch; wait 1");
    ASSERT_EQ(run.status, 0) << run.output;
    const long before = identity();
    ASSERT_GT(before, 0);
    run = roadtest::runRoad(data, "2018-04-02T09:10", "launch; wait 1; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("MainViewController"), std::string::npos) << run.output;
    EXPECT_EQ(identity(), before);
}

// The runner reading commands from a pipe: what the process holds after the commands typed so
// far can be looked at while it waits for the next line.
class WaitingRunner {
public:
    explicit WaitingRunner(const std::filesystem::path& data) {
        int in[2], out[2];
        if (pipe(in) != 0 || pipe(out) != 0) return;
        const std::string program = roadtest::runnerProgram().string();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            for (int fd : {in[0], in[1], out[0], out[1]}) close(fd);
            setenv("TZ", "America/New_York", 1);
            setenv("LANG", "en_US.UTF-8", 1);
            execl(program.c_str(), "menolia", "--headless", "--data", data.c_str(), "--now", "2018-04-02T09:00",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out[1]);
        input_ = in[1];
        output_ = out[0];
    }
    ~WaitingRunner() {
        if (input_ >= 0) close(input_);
        if (output_ >= 0) close(output_);
        if (pid_ > 0) waitpid(pid_, nullptr, 0);
    }

    // Types the commands, then "badge", and reads until the badge's number has come: every
    // command before it has run. False when the program ended first.
    bool runThrough(const std::string& commands) {
        const std::string text = commands + "\nbadge\n";
        if (pid_ <= 0 || write(input_, text.data(), text.size()) != static_cast<ssize_t>(text.size())) return false;
        std::string seen;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120); // against a hang only
        while (true) {
            const size_t line = seen.rfind('\n', seen.empty() ? 0 : seen.size() - 2);
            const std::string last = seen.substr(line == std::string::npos ? 0 : line + 1);
            if (last.size() > 1 && last.back() == '\n' &&
                last.find_first_not_of("0123456789\n") == std::string::npos)
                return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd ready{output_, POLLIN, 0};
            if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return false;
            char buffer[4096];
            const ssize_t n = read(output_, buffer, sizeof buffer);
            if (n <= 0) return false;
            seen.append(buffer, static_cast<size_t>(n));
        }
    }

    // The names of the process's threads now.
    std::vector<std::string> threadNames() const {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid_) + "/task", ec)) {
            std::ifstream comm(task.path() / "comm");
            std::string name;
            if (std::getline(comm, name)) names.push_back(name); // none: it ended meanwhile
        }
        return names;
    }

private:
    pid_t pid_ = -1;
    int input_ = -1, output_ = -1;
};

// A worker thread costs its stack, a guard page and a heap of its own, each paid in page faults.
// The launch hands two pieces of work to the workers (the watch link's activation and the
// store's update), one after the other: it starts no more workers than those, on the first
// launch of a folder and on a later one.
TEST(LaunchLoadingTest, ALaunchStartsNoMoreWorkerThreadsThanItHandsWorkTo) {
    testsupport::TempFolder folder;
    const std::filesystem::path data = folder.path() / "data";
    for (const std::string road : {"launch", "launch"}) {
        SCOPED_TRACE(std::filesystem::exists(data / "documents") ? "a later launch" : "the first launch");
        WaitingRunner runner(data);
        ASSERT_TRUE(runner.runThrough(road));
        const auto names = runner.threadNames();
        ASSERT_FALSE(names.empty());
        // Workers by their name, which the pool gives each as it starts it. A library's thread
        // is born with the name of the thread that made it and takes its own when it first runs:
        // one the main thread has just made (the font library's, on a busy machine) is no worker.
        const auto workers = std::count(names.begin(), names.end(), "worker");
        std::string named;
        for (const auto& name : names) named += " " + name;
        EXPECT_LE(workers, 2) << names.size() << " threads:" << named;
    }
}

} // namespace
