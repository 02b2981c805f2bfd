// Ending the program while an online backup's upload is held by the storage: the screens go
// before the services they call, the transfer is stopped, and the program ends at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "model/MNDataStore.h"
#include "online/MNWebServiceTransfer.h"
#include "platform/foundation/Folders.h"
#include "tests/app/RoadRun.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

using Clock = std::chrono::steady_clock;

// The runner reading its commands line by line from a pipe, as a person types them; what it
// prints goes to a file.
class TypedRun {
public:
    TypedRun() = default;
    TypedRun(const TypedRun&) = delete;
    TypedRun& operator=(const TypedRun&) = delete;
    ~TypedRun() {
        closeInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {events_, process_})
            if (fd >= 0) close(fd);
    }

    bool start(const std::filesystem::path& data, const std::string& now, const std::filesystem::path& output) {
        int in[2];
        if (pipe(in) != 0) return false;
        // There before the program, so that its writes are watched from the first.
        const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) return false;
        const std::string program = roadtest::runnerProgram().string();
        pid_ = fork();
        if (pid_ == 0) {
            dup2(in[0], STDIN_FILENO);
            close(in[0]);
            close(in[1]);
            dup2(out, STDOUT_FILENO);
            dup2(out, STDERR_FILENO);
            setenv("TZ", "America/New_York", 1);
            setenv("LANG", "en_US.UTF-8", 1);
            execl(program.c_str(), "menolia", "--headless", "--data", data.c_str(), "--now", now.c_str(),
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(in[0]);
        close(out);
        input_ = in[1];
        if (pid_ <= 0) return false;
        // What it prints, each line it takes from its input (a read of the pipe), and its end.
        events_ = inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
        if (events_ < 0 || inotify_add_watch(events_, output.c_str(), IN_MODIFY) < 0) return false;
        inputWatch_ = inotify_add_watch(events_, ("/proc/self/fd/" + std::to_string(input_)).c_str(), IN_ACCESS);
        process_ = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        return inputWatch_ >= 0 && process_ >= 0;
    }

    bool type(const std::string& line) {
        const std::string text = line + "\n";
        return input_ >= 0 && write(input_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    }
    void closeInput() {
        if (input_ >= 0) close(input_);
        input_ = -1;
    }

    // Waits until `done` holds, looking again each time the program prints, takes a line or
    // ends; false when it ended without it. The bound is only against a hang.
    template <class Done>
    bool waitUntil(Done done, Clock::time_point until) {
        while (!done()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) return false;
            std::array<pollfd, 2> fds{{{events_, POLLIN, 0}, {process_, POLLIN, 0}}};
            if (poll(fds.data(), fds.size(), static_cast<int>(left)) < 0 && errno != EINTR) return false;
            takeEvents();
            if (fds[1].revents) return done();
        }
        return true;
    }

    // Types an empty line, which runs nothing, and waits until the program takes it: it has
    // run every command typed before and waits for the next.
    bool typeEmptyLineAndSeeItTaken(Clock::time_point until) {
        takeEvents();
        const int before = linesTaken_;
        return type("") && waitUntil([&] { return linesTaken_ > before; }, until);
    }

    // The exit status once the program ended within `limit`; -1 when it did not (it is then
    // killed), -2 when it ended by a signal.
    int waitForEnd(std::chrono::duration<double> limit) {
        // The process's descriptor becomes readable when it ends: woken by the end itself.
        const auto until = Clock::now() + limit;
        int status = 0;
        bool ended = false;
        while (!ended) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
            if (left <= 0) break;
            pollfd end{process_, POLLIN, 0};
            if (poll(&end, 1, static_cast<int>(left)) > 0) ended = waitpid(pid_, &status, WNOHANG) == pid_;
        }
        if (!ended) return -1;
        pid_ = 0;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
    }

private:
    void takeEvents() {
        alignas(inotify_event) std::array<char, 4096> buffer;
        ssize_t n;
        while ((n = read(events_, buffer.data(), buffer.size())) > 0) {
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer.data() + at);
                if (event->wd == inputWatch_) ++linesTaken_;
                at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
            }
        }
    }

    pid_t pid_ = 0;
    int input_ = -1;
    int events_ = -1, inputWatch_ = -1, process_ = -1;
    int linesTaken_ = 0;
};

// The runner turns its loop only for a command: until `held()`, it is given "badge" (which
// prints a number alone on its line as it starts), the next once the last has printed. Then an
// empty line shows it has run them all and reads its input.
template <class Held>
void typeBadgesUntil(TypedRun& run, const std::filesystem::path& output, Held held) {
    const auto badges = [&] {
        std::istringstream text(foundation::readFile(output).value_or(""));
        int n = 0;
        for (std::string line; std::getline(text, line);)
            n += !line.empty() && line.find_first_not_of("0123456789") == std::string::npos ? 1 : 0;
        return n;
    };
    const auto until = Clock::now() + std::chrono::seconds(180);
    int typed = badges();
    while (!held()) {
        ASSERT_TRUE(run.type("badge"));
        ++typed;
        ASSERT_TRUE(run.waitUntil([&] { return badges() >= typed; }, until)) << foundation::readFile(output).value_or("");
    }
    ASSERT_TRUE(run.typeEmptyLineAndSeeItTaken(until)) << foundation::readFile(output).value_or("");
}

enum class Ending { Quit, EndOfCommands };

class BackupQuitRoadTest : public testsupport::AppTest, public ::testing::WithParamInterface<Ending> {
protected:
    BackupQuitRoadTest() { MNDataStore::resetForTesting(); }
    ~BackupQuitRoadTest() override { MNDataStore::resetForTesting(); }

    // The stand-in's count of storage PUTs, held ones included; -1 without an answer.
    long storagePuts() {
        std::ifstream in(folder_.path() / "services.json");
        const auto services = nlohmann::json::parse(in, nullptr, false);
        if (!services.is_object()) return -1;
        std::string host = services.value("host", "");
        while (!host.empty() && host.back() == '/') host.pop_back();
        httplib::Client client(host);
        auto reply = client.Get("/control/storage_puts");
        if (!reply || reply->status != 200) return -1;
        const auto count = nlohmann::json::parse(reply->body, nullptr, false);
        return count.is_object() ? count.value("count", -1L) : -1;
    }

    // Ends the run as the case says (quit, or the end of the commands) and times the program's end.
    struct End {
        int status;
        double seconds;
        std::string printed;
    };
    End endRun(TypedRun& run, const std::filesystem::path& output) {
        if (GetParam() == Ending::Quit) EXPECT_TRUE(run.type("quit"));
        else run.closeInput();
        const auto ended = Clock::now();
        const int status = run.waitForEnd(std::chrono::seconds(60));
        return {status, std::chrono::duration<double>(Clock::now() - ended).count(),
                foundation::readFile(output).value_or("")};
    }

    roadtest::StandIn standIn_;
};

TEST_P(BackupQuitRoadTest, TheProgramEndsAtOnceDuringBackupNowWithTheUploadHeld) {
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    ASSERT_TRUE(standIn_.start(folder_.path(), "--now 1707228000 --account ann@example.com --hold-uploads"));

    const auto output = folder_.path() / "runner.out";
    TypedRun run;
    ASSERT_TRUE(run.start(folder_.path(), "2024-02-06T09:00", output));
    // No automatic backup at launch: its held upload would be a reply under way that every later
    // command waits out; the upload held is Backup Now's.
    for (const char* line : {"default onlineBackupScheduleKey true", "launch", "wait 2", "tap \"settings\"", "tap \"Account\"", "wait 1", "dump",
                             "tap \"Backup Now\""})
        ASSERT_TRUE(run.type(line)) << line;
    // The upload reaches the storage, which holds it, and the runner has run every command typed.
    ASSERT_NO_FATAL_FAILURE(typeBadgesUntil(run, output, [&] { return storagePuts() >= 1; }));
    ASSERT_GE(storagePuts(), 1) << foundation::readFile(output).value_or("");
    // The storage never lets the upload go. A program that waited for it would end no sooner
    // than the transfer gives up waiting for data; the bound leaves a loaded machine its time.
    const End end = endRun(run, output);
    EXPECT_EQ(end.status, 0) << end.printed;
    EXPECT_LT(end.seconds, MNTransferOptions{}.dataTimeout - 5) << end.printed;
    EXPECT_NE(end.printed.find("\"Backup Now\""), std::string::npos) << end.printed;
}

// The same road on a new device, whose first upload asks the token service for credentials: a
// service that takes the request and never answers. The worker waiting for it is let go at the
// end.
TEST_P(BackupQuitRoadTest, TheProgramEndsAtOnceDuringBackupNowWithTheCredentialFetchHeld) {
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    ASSERT_TRUE(standIn_.start(folder_.path(), "--now 1707228000 --account ann@example.com"));
    testsupport::LocalHttpServer tokens;
    testsupport::LocalHttpServer::Reply silent;
    silent.held = true;
    tokens.serve("/registerdevice", silent);
    tokens.serve("/gettoken", silent);
    const auto servicesFile = folder_.path() / "services.json";
    auto services = nlohmann::json::parse(foundation::readFile(servicesFile).value_or(""), nullptr, false);
    ASSERT_TRUE(services.is_object());
    services["tvmHost"] = tokens.baseURL();
    ASSERT_TRUE(foundation::writeFileAtomically(servicesFile, services.dump()));

    const auto output = folder_.path() / "runner.out";
    TypedRun run;
    ASSERT_TRUE(run.start(folder_.path(), "2024-02-06T09:00", output));
    for (const char* line : {"default onlineBackupScheduleKey true", "launch", "wait 2", "tap \"settings\"",
                             "tap \"Account\"", "wait 1", "dump", "tap \"Backup Now\""})
        ASSERT_TRUE(run.type(line)) << line;
    const auto asked = [&] { return tokens.requestCount("/registerdevice") + tokens.requestCount("/gettoken"); };
    ASSERT_NO_FATAL_FAILURE(typeBadgesUntil(run, output, [&] { return asked() >= 1; }));
    ASSERT_GE(asked(), 1u) << foundation::readFile(output).value_or("");
    // A program that waited for it would end no sooner than the request gives up waiting for
    // data; the bound leaves a loaded machine its time (2.2 s seen at a load of 40).
    const End end = endRun(run, output);
    EXPECT_EQ(end.status, 0) << end.printed;
    EXPECT_LT(end.seconds, MNTransferOptions{}.dataTimeout - 5) << end.printed;
    EXPECT_NE(end.printed.find("\"Backup Now\""), std::string::npos) << end.printed;
}

INSTANTIATE_TEST_SUITE_P(Endings, BackupQuitRoadTest, ::testing::Values(Ending::Quit, Ending::EndOfCommands),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                             return std::string(info.param == Ending::Quit ? "Quit" : "EndOfCommands");
                         });

} // namespace
