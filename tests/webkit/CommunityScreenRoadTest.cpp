// The community screen from the home screen's "social" tab, in the runner, against the
// stand-in community site: the menu in the skin's colour, the following page below, and Home.
#include <cctype>
#include <csignal>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "tests/app/RoadRun.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace {

// The whole script runs before anything is checked, so the dump with the community open and the
// dump after Home sit in one output string. Each search therefore starts at an earlier hit, which
// ties a match to its place in the run instead of to the output as a whole.
TEST(CommunityScreenRoadTest, SocialTabShowsMenuAndFollowingPageAndHomeCloses) {
    testsupport::TempFolder folder;
    testsupport::MakerApiStandIn api;
    testsupport::CommunitySite site;
    // The last character goes so that addresses built as webHost plus "/following.php" carry a
    // single slash between host and path.
    std::string webHost = site.baseURL();
    webHost.pop_back();
    {
        // The stream is closed at the end of this block, so the JSON is fully written before the
        // runner starts on the folder.
        std::ofstream services(folder.path() / "services.json");
        services << nlohmann::json{{"host", api.baseURL()}, {"webHost", webHost}}.dump();
    }
    const auto shot = folder.path() / "community.png";
    auto run = roadtest::runRoad(folder.path(), "2019-03-03T09:00",
                                 "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"social\"; wait 2; dump; snapshot " + shot.string() +
                                     "; tap \"Home\"; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto community = run.output.find("WebSocialNavigationController");
    // A fatal check, because the searches below start from this position and a start of npos finds
    // nothing.
    ASSERT_NE(community, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Button \"Home\"", community), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("url=\"" + webHost + "/following.php?logged_out=1\"", community), std::string::npos)
        << run.output;
    // The menu carries the skin's bar colour in six upper-case hex digits.
    const std::string menuAddress = "url=\"" + webHost + "/menu.php?can_moderate=0&color=";
    // The searched text ends right after "color=", so the colour itself begins at the hit plus the
    // length of that text.
    const auto menu = run.output.find(menuAddress, community);
    ASSERT_NE(menu, std::string::npos) << run.output;
    // Seven characters are six digits and the quote that closes the address. Checking the quote
    // pins the length: E86A8E" passes, while E86A8EFF" fails because its seventh character is F.
    const auto colour = run.output.substr(menu + menuAddress.size(), 7);
    EXPECT_EQ(colour.size(), 7u);
    // The cast matters because isdigit is undefined for negative char values, which bytes above
    // 127 can be. Lower-case a to f fail.
    for (size_t i = 0; i < 6; ++i) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(colour[i])) || (colour[i] >= 'A' && colour[i] <= 'F')) << colour;
    EXPECT_EQ(colour[6], '"');
    EXPECT_TRUE(std::filesystem::exists(shot));
    // Home leaves the home screen on top.
    const auto after = run.output.find("Screen", menu);
    // The last two checks look from this point on. With npos as their start, the one that expects
    // no community controller would pass without having searched anything, so the test stops here
    // instead.
    ASSERT_NE(after, std::string::npos);
    EXPECT_NE(run.output.find("MainViewController", after), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("WebSocialNavigationController", after), std::string::npos) << run.output;

    // Every page request names the application last in its user agent, and none is cached.
    const auto following = site.lastRequest("/following.php");
    ASSERT_TRUE(following);
    const std::string suffix = " iOSMenoliaApp/" + device::ApplicationInfo::main().shortVersion();
    // The sizes are unsigned, so a user agent shorter than the suffix would make the subtraction
    // below wrap to a huge offset and substr would throw.
    ASSERT_GE(following->userAgent.size(), suffix.size());
    EXPECT_EQ(following->userAgent.substr(following->userAgent.size() - suffix.size()), suffix);
    EXPECT_TRUE(site.lastRequest("/menu.php"));
}

// The stand-in program serving a data folder signed in as its seeded active account, until the
// end of the test.
class StandInProgram {
public:
    // The program starts first because the host is read from the services.json found in the folder
    // afterwards. webHost stays empty when that file can't be read or has no such key, which is
    // why the tests assert on it before using it.
    explicit StandInProgram(const std::filesystem::path& data, bool signedIn = true) {
        standIn_.start(data, signedIn ? "--account ann@example.com" : "");
        if (auto text = foundation::readFile(data / "services.json"))
            webHost = nlohmann::json::parse(*text, nullptr, false).value("webHost", "");
    }
    std::string webHost;

private:
    roadtest::StandIn standIn_;
};

// The folder is already signed in, so the script goes from launch straight to the tab, without the
// kPastFirstRun steps of the signed-out tests.
TEST(CommunityScreenRoadTest, ActiveAccountOpensTheCommunitySignedIn) {
    testsupport::TempFolder folder;
    StandInProgram standIn(folder.path());
    ASSERT_FALSE(standIn.webHost.empty());
    const auto shot = folder.path() / "signed-in.png";
    auto run = roadtest::runCommand("LANG=en_US.UTF-8 TZ=America/New_York " + roadtest::runnerProgram().string() +
                                    " --headless --data " + roadtest::quoted(folder.path().string()) + " -e " +
                                    roadtest::quoted("launch; wait 1; tap \"social\"; wait 3; dump; snapshot " + shot.string()));
    ASSERT_EQ(run.status, 0) << run.output;
    const auto community = run.output.find("WebSocialController");
    ASSERT_NE(community, std::string::npos) << run.output;
    // The redirect target shown by the navigator's view, with the onboarding a member has not
    // seen yet; the menu of a member.
    EXPECT_NE(run.output.find("url=\"" + standIn.webHost + "/following.php?show_onboarding=1\"", community), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("url=\"" + standIn.webHost + "/menu.php?can_moderate=0&color=", community), std::string::npos)
        << run.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
}

// A road of the runner: one command line, answering its output.
roadtest::RoadRun runIn(const std::filesystem::path& data, const std::string& script) {
    // LANG and TZ are fixed so that the run does not depend on the machine's own settings. The
    // path and the script are quoted because the script holds spaces, semicolons and double quotes
    // and must reach the runner as one argument.
    return roadtest::runCommand("LANG=en_US.UTF-8 TZ=America/New_York " + roadtest::runnerProgram().string() +
                                " --headless --data " + roadtest::quoted(data.string()) + " -e " + roadtest::quoted(script));
}

TEST(CommunityScreenRoadTest, MenuTapThenAnOutsideLinkInTheInAppBrowser) {
    testsupport::TempFolder folder;
    StandInProgram standIn(folder.path(), false);
    ASSERT_FALSE(standIn.webHost.empty());
    // Three dumps in order: the chats page, the browser over it, and the screen after Done.
    auto run = runIn(folder.path(), "launch; wait 1; " + roadtest::kPastFirstRun + "; tap \"social\"; wait 2; tap-link \"Chats\"; dump; tap-link \"Elsewhere\"; "
                                    "dump; tap \"Done\"; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string chats = "url=\"" + standIn.webHost + "/chats.php?logged_out=1\"";
    const auto first = run.output.find(chats);
    ASSERT_NE(first, std::string::npos) << run.output;
    const auto browser = run.output.find("InAppBrowserViewController", first);
    ASSERT_NE(browser, std::string::npos) << run.output;
    EXPECT_NE(run.output.find("url=\"" + std::string(testsupport::CommunitySite::kOtherOrigin) + "\"", browser),
              std::string::npos)
        << run.output;
    // The chats page must turn up again past the browser's entry, so opening the outside link has
    // not replaced it.
    EXPECT_NE(run.output.find(chats, browser), std::string::npos) << run.output;
    // Starting one character on skips the hit already found. A second one would mean that the
    // browser was still there in the dump after Done.
    EXPECT_EQ(run.output.find("InAppBrowserViewController", browser + 1), std::string::npos) << run.output;
}

TEST(CommunityScreenRoadTest, LogoutLinkAsksForConfirmationOverTheCommunity) {
    testsupport::TempFolder folder;
    StandInProgram standIn(folder.path());
    ASSERT_FALSE(standIn.webHost.empty());
    const auto shot = folder.path() / "logout.png";
    auto run = runIn(folder.path(), "launch; wait 1; tap \"social\"; wait 3; tap-link \"Log out\"; snapshot " + shot.string() +
                                        "; alert \"Cancel\"; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
    // Cancel leaves the signed-in community as it was.
    EXPECT_NE(run.output.find("url=\"" + standIn.webHost + "/following.php?show_onboarding=1\""), std::string::npos) << run.output;
}

TEST(CommunityScreenRoadTest, InviteLinkAsksForTheContactsThenPostsThemAndShowsTheAnswer) {
    testsupport::TempFolder folder;
    StandInProgram standIn(folder.path());
    ASSERT_FALSE(standIn.webHost.empty());
    std::filesystem::create_directories(folder.path() / "Contacts");
    {
        std::ofstream book(folder.path() / "Contacts" / "contacts.vcf");
        // Two cards that differ on purpose: one has both names, with a non-ASCII letter in UTF-8,
        // and the other has a first name but an empty last name.
        book << "BEGIN:VCARD\nN:Lee;Zo\xC3\xAB;;;\nEMAIL:a@b.c\nEND:VCARD\n"
                "BEGIN:VCARD\nN:;Ann;;;\nEMAIL:x.y@z.com\nEND:VCARD\n";
    }
    const auto shot = folder.path() / "contacts-alert.png";
    auto run = runIn(folder.path(), "launch; wait 1; tap \"social\"; wait 3; tap-link \"Invite friends\"; snapshot " +
                                        shot.string() + "; alert \"OK\"; wait 2; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(std::filesystem::exists(shot));
    // The count of 2 matches the two cards in the book.
    EXPECT_NE(run.output.find("url=\"" + standIn.webHost + "/invited.php?count=2\" title=\"Friends Invited\""), std::string::npos)
        << run.output;
    // The site's log holds the contacts, posted once.
    const auto log = foundation::readFile(folder.path() / "community-site.log");
    ASSERT_TRUE(log);
    int posts = 0;
    // Counts the hits instead of just finding one, so a repeated post shows. Each search starts
    // one past the last hit, or it would find the same one for ever.
    for (size_t at = log->find("/show_invite_friends.php"); at != std::string::npos; at = log->find("/show_invite_friends.php", at + 1))
        ++posts;
    EXPECT_EQ(posts, 1) << *log;
    EXPECT_NE(log->find("\"emails\":\"x%2Ey%40z%2Ecom,a%40b%2Ec\",\"first_names\":\"Ann,Zo\xC3\xAB\",\"last_names\":\",Lee\""),
              std::string::npos)
        << *log;
    EXPECT_EQ(log->find("authentication_token"), std::string::npos) << "the sign-in form stays out of the log";
}

// A community push message opened from outside: the home screen opens the community, which visits
// the page it names once the session has signed in.
TEST(CommunityScreenRoadTest, ACommunityPushOpensTheCommunityOnThePostItNames) {
    testsupport::TempFolder folder;
    StandInProgram standIn(folder.path());
    // With an empty host the last search would be for "/post.php?id=12" alone and would match on
    // whatever host.
    ASSERT_FALSE(standIn.webHost.empty());
    // No tap on the tab here: the push alone has to bring the community up. Its post_id of 12
    // becomes the id in the address checked below.
    auto run = runIn(folder.path(), "launch; wait 1; open-push '{\"tag\": \"WS_OWNPOST_NEWREPLY\", \"data\": "
                                    "{\"type\": \"post\", \"post_id\": 12}}'; wait 4; dump");
    ASSERT_EQ(run.status, 0) << run.output;
    const auto community = run.output.find("WebSocialNavigationController");
    ASSERT_NE(community, std::string::npos) << run.output;
    EXPECT_NE(run.output.find(standIn.webHost + "/post.php?id=12", community), std::string::npos) << run.output;
}

} // namespace
