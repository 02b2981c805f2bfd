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
#include "tests/support/WatchedPath.h"

namespace {

class CompanionMessagesRoadTest : public testsupport::AppTest {
protected:
    // The stand-in program signed in as `account`; its services file.
    nlohmann::json startStandIn(const std::string& account) {
        const auto data = foundation::Folders::data();
        if (!standIn_.start(data, "--now 1522674000 --account " + account)) return nullptr;
        std::ifstream in(data / "services.json");
        return nlohmann::json::parse(in, nullptr, false);
    }
    static std::string read(const std::filesystem::path& file) {
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Waits until the file holds `text` `count` times, looking again as the runner writes to
    // its folder (the file may not be made yet); the bound is only against a hang.
    static bool waitForText(const std::filesystem::path& file, const std::string& text, int count = 1) {
        return testsupport::untilWatched(file.parent_path(), IN_CREATE | IN_MODIFY, [&] {
            const std::string now = read(file);
            int found = 0;
            for (auto at = now.find(text); at != std::string::npos; at = now.find(text, at + 1)) ++found;
            return found >= count;
        }, std::chrono::seconds(60));
    }

    roadtest::StandIn standIn_;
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
    // The runner turns its loop only for a command: it looks again until the answer that came
    // over the channel shows (each look dumps the conversation's header once more).
    bool answered = false;
    for (int looks = 2; written && !answered && looks < 60; ++looks) {
        send("wait 1\ndump\n");
        if (!waitForText(output, "Label \"Messages between: Vic and Sher\"", looks)) break;
        answered = read(output).find("Label \"Hi Vic, lunch on Sunday?\"") != std::string::npos;
    }
    send("tap \"Profile\"\nwait 1\ndump\nsnapshot " + (shots / "profile.png").string() + "\nquit\n");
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

// The shared message views on the same road: an own message expanded and its text edited and
// saved on the maker API stand-in (a later launch fetches the new text), a photo posted, opened
// full screen and closed, and a skin icon chosen for the profile.
TEST_F(CompanionMessagesRoadTest, AMessageIsEditedItsPhotoOpensAndAnIconIsChosen) {
    ASSERT_TRUE(startStandIn("viewer@example.com").is_object());
    const auto data = foundation::Folders::data();
    const char* keep = std::getenv("MENOLIA_SHOTS");
    const auto shots = keep && *keep ? std::filesystem::path(keep) : data;
    std::filesystem::create_directories(data / "Pictures");
    std::filesystem::copy_file(std::filesystem::path(MENOLIA_BUILD_RESOURCE_DIR) / "images" / "profile_icon_3.png",
                               data / "Pictures" / "flower.png");

    const auto run = roadtest::runRoad(
        data, "2018-04-02T09:00",
        "launch; wait 1; tap \"messages\"; tap \"Write a message\"; type \"Hello\\n\"; wait 1; "
        "tap \"Add photo\"; tap \"Add photo from camera roll\"; tap-row 0 0; tap \"Done\"; wait 1; type \"\\n\"; wait 2; "
        "tap-row 1 0; dump; tap \"Edit\"; type \" there\"; tap \"Save\"; wait 1; dump; "
        "tap \"Photo\"; wait 1; dump; snapshot " + (shots / "messages-photo.png").string() +
        "; tap \"tap screen to exit\"; wait 1; dump; "
        "tap \"Profile\"; wait 1; tap \"change profile pic\"; tap \"Choose Skin Icon\"; tap \"Icon 4\"; snapshot " +
        (shots / "profile-icons.png").string() + "; tap \"Done\"; wait 1; dump; tap \"Done\"; wait 2; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    // Expanded, the own message offers Edit and Delete.
    const auto expanded = run.output.find("Button \"Edit\"");
    ASSERT_NE(expanded, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Button \"Delete\"", expanded), std::string::npos) << run.output;
    const auto edited = run.output.find("Label \"Hello there\"", expanded);
    ASSERT_NE(edited, std::string::npos) << run.output;
    // The photo full screen, then closed.
    const auto photo = run.output.find("Label \"tap screen to exit\"", edited);
    ASSERT_NE(photo, std::string::npos) << run.output;
    const auto closed = run.output.find("MNCompanionMessagesViewController", photo);
    ASSERT_NE(closed, std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("tap screen to exit", closed), std::string::npos) << run.output;
    // The chosen icon in the profile editor, then saved back to the conversation.
    const auto icon = run.output.find("Image \"profile_icon_4\"", closed);
    ASSERT_NE(icon, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("change profile pic", icon), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("MNCompanionMessagesViewController", icon), std::string::npos) << run.output;
    EXPECT_TRUE(std::filesystem::exists(shots / "messages-photo.png"));
    EXPECT_TRUE(std::filesystem::exists(shots / "profile-icons.png"));

    // The stand-in keeps the edited text.
    const auto again = roadtest::runRoad(data, "2018-04-02T09:05", "launch; wait 1; tap \"messages\"; wait 1; dump");
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_NE(again.output.find("Label \"Hello there\""), std::string::npos) << again.output;
}

} // namespace
