// Sharing the TTC chart as a community post, signed in to the service stand-ins as a member new
// to the community: the group chooser, the guidelines, then the composer.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include <fstream>

#include "model/MNDataStore.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/graphics/Image.h"
#include "platform/web/WebKitWebView.h"
#include "tests/app/RoadRun.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/TtcDataFixture.h"

namespace {

class TtcShareRoadTest : public testsupport::AppTest {
protected:
    TtcShareRoadTest() { MNDataStore::resetForTesting(); }
    ~TtcShareRoadTest() override {
        if (standIn_ > 0) kill(standIn_, SIGTERM);
        MNDataStore::resetForTesting();
    }

    std::string shot(const std::string& name) {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return ((keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name).string();
    }

    // The stand-ins serving the data folder, signed in as the seeded account.
    bool startStandIn() {
        const std::filesystem::path program = MENOLIA_STANDIN_PATH;
        // 6 February 2024, 09:00 in New York.
        auto started = roadtest::runCommand(roadtest::quoted(program.string()) + " --data " +
                                            roadtest::quoted(folder_.path().string()) +
                                            " --now 1707228000 --account ann@example.com >/dev/null 2>&1 & echo $!");
        // The shell puts the program in the background and prints its pid with "echo $!". The
        // program's own output goes to /dev/null, so the pid is the text that is read here. Text
        // that is not a number gives 0, which skips the wait below and returns false.
        standIn_ = std::atoi(started.output.c_str());
        // Polls for at most 200 x 50 ms, about 10 seconds, until services.json shows up.
        for (int i = 0; i < 200 && standIn_ > 0; ++i) {
            if (std::filesystem::exists(folder_.path() / "services.json")) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // A control answer of the maker API stand-in, as JSON.
    nlohmann::json control(const std::string& path) {
        std::ifstream in(folder_.path() / "services.json");
        // Parsing without exceptions turns a missing or broken file into a discarded value, which
        // fails the is_object() test and gives the caller null.
        const auto services = nlohmann::json::parse(in, nullptr, false);
        if (!services.is_object()) return nullptr;
        // The client wants scheme, host and port only, and the paths passed in begin with their
        // own slash, so trailing slashes are cut off here.
        std::string host = services.value("host", "");
        while (!host.empty() && host.back() == '/') host.pop_back();
        httplib::Client client(host);
        auto reply = client.Get(path);
        // No connection and any status but 200 both come back as null, so callers check the JSON
        // type before relying on it.
        if (!reply || reply->status != 200) return nullptr;
        return nlohmann::json::parse(reply->body, nullptr, false);
    }

    // The road to the composer: the chart, the group, the guidelines.
    static std::string toComposer() {
        // Holds its own launch, so it has to be the start of a script. The first "Next" leaves the
        // group chooser, the second the guidelines. It ends with a wait, and further commands can
        // be appended directly.
        return "launch; wait 2; tap \"You are on Cycle Day 9. In 1 day, take your BBT or OPK.\"; wait 1; "
               "tap \"Share Chart\"; alert \"Share Chart on Menolia\"; wait 1; tap \"Trying to conceive\"; "
               "tap \"Next\"; wait 1; tap \"Next\"; wait 1; ";
    }

    pid_t standIn_ = 0;
};

TEST_F(TtcShareRoadTest, ChooserGuidelinesThenComposer) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    ASSERT_TRUE(startStandIn());
    const std::string tip = "tap \"You are on Cycle Day 9. In 1 day, take your BBT or OPK.\"; wait 1; ";
    // The first dump is taken before either group is tapped, so the checkmark it shows is the
    // group chosen by default. The script then moves the choice to another group and back before
    // going on.
    auto road = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                  "launch; wait 2; " + tip + "tap \"Share Chart\"; alert \"Share Chart on Menolia\"; wait 1; "
                                  "dump; snapshot " + shot("choose-group.png") + "; tap \"TTC over 35\"; snapshot " +
                                  shot("choose-group-moved.png") + "; tap \"Trying to conceive\"; tap \"Next\"; wait 1; dump; "
                                  "snapshot " + shot("guidelines.png") + "; tap \"Next\"; wait 1; dump");
    ASSERT_EQ(road.status, 0) << road.output;
    const auto guidelines = road.output.find("\"Guidelines\"");
    ASSERT_NE(guidelines, std::string::npos) << road.output;
    // Cutting the output at the guidelines keeps the chooser checks from matching text of later
    // screens.
    const std::string chooser = road.output.substr(0, guidelines);
    EXPECT_NE(chooser.find("\"Choose Group\""), std::string::npos) << road.output;
    EXPECT_NE(chooser.find("Cell [0,0] \"Trying to conceive\" checkmark"), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("Be kind and respectful.", guidelines), std::string::npos) << road.output;
    EXPECT_NE(road.output.find("\"New Post\"", guidelines), std::string::npos) << road.output;
}

TEST_F(TtcShareRoadTest, TheChartIsPostedWithItsPictureInThreeSizes) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    ASSERT_TRUE(startStandIn());
    auto road = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                  toComposer() + "dump; snapshot " + shot("composer.png") + "; tap \"Post\"; wait 3; dump");
    ASSERT_EQ(road.status, 0) << road.output;
    // This first match proves the composer opened. The check after it starts from the last match
    // instead, so the chart screen's text has to follow the composer's final mention.
    const auto composer = road.output.find("\"New Post\"");
    ASSERT_NE(composer, std::string::npos) << road.output;
    // Back on the chart screen once posted.
    EXPECT_NE(road.output.find("Share Chart", road.output.rfind("\"New Post\"")), std::string::npos) << road.output;

    const auto log = control("/control/community_log");
    ASSERT_TRUE(log.is_array());
    nlohmann::json post;
    // A later match overwrites an earlier one, so the last post request is kept. With no match,
    // post stays null and the next assertion prints the whole log.
    for (const auto& request : log)
        if (request.value("method", "") == "POST" && request.value("path", "").find("/posts.json") != std::string::npos) post = request;
    ASSERT_TRUE(post.is_object()) << log.dump();
    const std::string name = post["fields"].value("media_item[name]", "");
    // The name is the search key for the stored pictures below, so an empty or cut-off one has to
    // stop the test here.
    ASSERT_EQ(name.size(), 36u) << post.dump();
    EXPECT_FALSE(post["fields"].value("media_item[file_size]", "").empty());
    // rfind() with position 0 tries only the start of the string, so this asks whether the title
    // begins with the prefix.
    EXPECT_EQ(post["fields"].value("post[title]", "").rfind("Cycle: ", 0), 0u) << post.dump();
    const auto objects = control("/control/storage_objects");
    int parts = 0;
    // Each comparison adds 1 or 0, so three stored paths holding this post's name give 3. A null
    // answer has nothing to loop over and leaves 0, which fails the check.
    for (const auto& path : objects) parts += path.get<std::string>().find("/images/" + name + "/") != std::string::npos;
    EXPECT_EQ(parts, 3) << objects.dump();
}

TEST_F(TtcShareRoadTest, ALibraryPhotoIsCroppedIntoTheComposer) {
    if (!web::WebKitWebView::displayAvailable()) GTEST_SKIP() << "needs a display";
    ASSERT_TRUE(testsupport::WriteTtcFixtureDataFolder());
    // The folder has to exist before the picture is written into it, and the picture before the
    // app runs and picks it with "tap-row 0 0".
    std::filesystem::create_directories(folder_.path() / "Pictures");
    // A landscape photo: a green field under a blue sky.
    auto photo = gfx::Image::draw({1600, 1200}, 1, [](gfx::DrawingContext& ctx) {
        ctx.setFillColor(gfx::Color::rgb(90, 160, 230));
        ctx.fillRect({0, 0, 1600, 700});
        ctx.setFillColor(gfx::Color::rgb(70, 170, 80));
        // The ground starts where the sky ends, and 700 + 500 = 1200 fills the picture to its
        // lower edge.
        ctx.fillRect({0, 700, 1600, 500});
        ctx.setFillColor(gfx::Color::rgb(250, 210, 60));
        ctx.fillEllipse({1100, 150, 260, 260});
    });
    ASSERT_TRUE(photo->writePNG(folder_.path() / "Pictures" / "meadow.png"));
    ASSERT_TRUE(startStandIn());
    auto road = roadtest::runRoad(folder_.path(), "2024-02-06T09:00",
                                  toComposer() + "tap \"Remove photo\"; snapshot " + shot("composer-photo-bar.png") + "; tap \"Photo Library\"; wait 1; tap-row 0 0; wait 1; "
                                  "zoom 1.5; snapshot " + shot("move-and-scale.png") + "; dump; tap \"Done\"; wait 1; "
                                  "snapshot " + shot("composer-photo.png") + "; dump");
    ASSERT_EQ(road.status, 0) << road.output;
    const auto cropper = road.output.find("\"Move and Scale\"");
    ASSERT_NE(cropper, std::string::npos) << road.output;
    // The search starts at the cropper, so this is the composer shown after "Done" and not an
    // earlier one.
    const auto back = road.output.find("\"New Post\"", cropper);
    ASSERT_NE(back, std::string::npos) << road.output;
    // The new photo's thumbnail with its remove button, the photo choices hidden.
    EXPECT_NE(road.output.find("Remove photo", back), std::string::npos) << road.output;
}

} // namespace
