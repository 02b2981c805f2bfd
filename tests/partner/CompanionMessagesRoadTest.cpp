// The partner messages road through the headless runner, with the stand-in program serving the
// maker API, storage and the realtime channel: the companion writes, the partner answers.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "tests/app/RoadRun.h"
#include "tests/support/MotoServer.h"
#include "tests/support/TestEnvironment.h"

namespace {

class CompanionMessagesRoadTest : public testsupport::AppTest {
protected:
    ~CompanionMessagesRoadTest() override {
        if (child_ > 0) {
            kill(child_, SIGTERM);
            waitpid(child_, nullptr, 0);
        }
    }
    // The stand-in program beside this test program, signed in as `account`; its services file.
    nlohmann::json startStandIn(const std::string& account) {
        const auto program = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "menolia-standin";
        const auto data = foundation::Folders::data();
        const auto file = data / "services.json";
        std::vector<std::string> args{program.string(), "--data", data.string(), "--now", "1522674000", "--account", account};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        child_ = fork();
        if (child_ == 0) {
            // What the program prints is in its services file.
            if (!std::freopen("/dev/null", "w", stdout)) _exit(127);
            execv(program.c_str(), argv.data());
            _exit(127);
        }
        for (int i = 0; i < 1000 && !std::filesystem::exists(file); ++i) {
            if (waitpid(child_, nullptr, WNOHANG) == child_) {
                child_ = -1;
                return nullptr;
            }
            usleep(10000);
        }
        if (!std::filesystem::exists(file)) return nullptr;
        std::ifstream in(file);
        return nlohmann::json::parse(in, nullptr, false);
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits (in real time) until the file holds `text` `count` times.
    static bool waitForText(const std::filesystem::path& file, const std::string& text, int count = 1) {
        for (int i = 0; i < 6000; ++i) {
            const std::string now = read(file);
            int found = 0;
            for (auto at = now.find(text); at != std::string::npos; at = now.find(text, at + 1)) ++found;
            if (found >= count) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    pid_t child_ = -1;
};

TEST_F(CompanionMessagesRoadTest, TheCompanionWritesThePartnerAnswersAndTheProfileOpens) {
    const auto services = startStandIn("viewer@example.com");
    ASSERT_TRUE(services.is_object());
    const auto data = foundation::Folders::data();
    const char* keep = std::getenv("MENOLIA_SHOTS");
    const auto shots = keep && *keep ? std::filesystem::path(keep) : data;
    const auto output = data / "road-output.txt";
    // A runner that stops early closes the pipe: writing to it must not end this program.
    const auto previousHandler = std::signal(SIGPIPE, SIG_IGN);

    // The runner takes its commands line by line from a pipe, so the partner can answer between them.
    const std::string command = "TZ=America/New_York LANG=en_US.UTF-8 " + roadtest::runnerProgram().string() +
                                " --headless --data " + roadtest::quoted(data.string()) + " --now 2018-04-02T09:00 > " +
                                roadtest::quoted(output.string()) + " 2>&1";
    FILE* runner = popen(command.c_str(), "w");
    ASSERT_TRUE(runner);
    auto send = [runner](const std::string& lines) {
        std::fputs(lines.c_str(), runner);
        std::fflush(runner);
    };
    send("launch\nwait 1\ntap \"messages\"\ntap \"Write a message\"\ntype \"Hello\\n\"\nwait 1\ndump\nsnapshot " +
         (shots / "messages.png").string() + "\n");
    const bool written = waitForText(output, "Label \"Hello\"");

    // The partner answers through the stand-in's control request.
    const auto reply = testsupport::sendHttp("POST", services["host"].get<std::string>() + "control/companion_message",
                                             {{"Content-Type", "application/x-www-form-urlencoded"}},
                                             "content=Hi+Vic%2C+lunch+on+Sunday%3F");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    send("wait 1\ndump\ntap \"Profile\"\nwait 1\ndump\nsnapshot " + (shots / "profile.png").string() + "\nquit\n");
    const int status = pclose(runner);
    std::signal(SIGPIPE, previousHandler);
    const std::string run = read(output);
    ASSERT_TRUE(written) << run;
    ASSERT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, 0) << run;

    // The conversation: the header, the bubble and the composer.
    const auto first = run.find("MNCompanionMessagesViewController");
    ASSERT_NE(first, std::string::npos) << run;
    EXPECT_NE(run.find("Label \"Messages between: Vic and Sher\"", first), std::string::npos) << run;
    EXPECT_NE(run.find("Label \"Hello\"", first), std::string::npos) << run;
    EXPECT_NE(run.find("TextView \"\" label=\"Write a message\"", first), std::string::npos) << run;
    EXPECT_TRUE(std::filesystem::exists(shots / "messages.png"));

    // The partner's answer came over the channel.
    ASSERT_EQ(reply.status, 200) << reply.body;
    const auto answer = nlohmann::json::parse(reply.body, nullptr, false);
    EXPECT_EQ(answer.value("announced", 0), 1) << reply.body;
    const auto second = run.find("MNCompanionMessagesViewController", first + 1);
    ASSERT_NE(second, std::string::npos) << run;
    const auto hi = run.find("Label \"Hi Vic, lunch on Sunday?\"", second);
    EXPECT_NE(hi, std::string::npos) << run;
    EXPECT_LT(run.find("Label \"Hello\"", second), hi) << run;

    // The profile button pushes the profile editor.
    const auto profile = run.find("MNOnlineProfileViewController", second);
    ASSERT_NE(profile, std::string::npos) << run;
    EXPECT_NE(run.find("change profile pic", profile), std::string::npos) << run;
    EXPECT_TRUE(std::filesystem::exists(shots / "profile.png"));
}

} // namespace
