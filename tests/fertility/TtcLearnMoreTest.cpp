// The Learn More page: its layout from the resource, the about video and leaving the page.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "fertility/TTCLearnMoreViewController.h"
#include "model/UIFunctions.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Reachability.h"
#include "platform/graphics/Image.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NetworkFailureAlerts.h"
#include "tests/support/NetworkFailureCases.h"
#include "tests/support/UITest.h"

namespace {

constexpr const char* kVideoAddress = "/api/v2/ttc/about_video_url.json";

// One item with a title, a description and a picture, one with a title only.
constexpr const char* kTwoItems = R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><array>
    <dict><key>title</key><string>Days that matter</string>
      <key>description</key><string>The mode reads the signs you record and shows the days you are most likely to conceive, day by day, as the cycle goes on.</string>
      <key>image</key><string>ttc_learn_chart</string></dict>
    <dict><key>title</key><string>Reminders</string><key>description</key><string></string></dict>
    </array></plist>)";

// Shows the page from a property list that the test writes itself, with the video address coming
// from a loopback server. The layout and the request can therefore be varied separately.
class TtcLearnMoreTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    TtcLearnMoreTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(server.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
    }
    // The service stops before the held replies are let go, and both happen while the server
    // member still exists. The reachability status is process-wide, so it is set back for the next
    // test.
    ~TtcLearnMoreTest() override {
        MNWebService::sharedService().stop();
        server.release();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }

    std::filesystem::path resource(const std::string& name, const std::string& text) {
        const auto file = folder_.path() / name;
        // The stream is a temporary, so the file is written out and closed at the end of this
        // statement, before a page can read it. Using the same name again overwrites the earlier
        // text.
        std::ofstream(file) << text;
        return file;
    }

    // The page pushed over a first screen, reading `file`.
    TTCLearnMoreViewController& showPage(const std::filesystem::path& file) {
        page_ = std::make_shared<TTCLearnMoreViewController>();
        // Set before the push, so that the page is laid out from this file.
        page_->setResourceFile(file);
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_ = show(nav_);
        nav_->pushViewController(page_, false);
        driver.settle();
        return *page_;
    }
    // The cast to a reference throws if the page's view is not a scroll view, so a test cannot go
    // on with the wrong view.
    ui::ScrollView& scroll() const { return dynamic_cast<ui::ScrollView&>(*page_->view()); }
    // Looks at direct subviews only and keeps their order, which is why the tests can pick labels
    // by index.
    template <class T>
    std::vector<std::shared_ptr<T>> pageViews() const {
        std::vector<std::shared_ptr<T>> views;
        for (const auto& v : scroll().subviews())
            if (auto t = std::dynamic_pointer_cast<T>(v)) views.push_back(t);
        return views;
    }

    testsupport::LocalHttpServer server;
    std::shared_ptr<TTCLearnMoreViewController> page_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

TEST_F(TtcLearnMoreTest, LaysOutTheItemsWithThePlayerAfterTheFirst) {
    server.serve(kVideoAddress, "{}");
    auto& page = showPage(resource("two.plist", kTwoItems));
    EXPECT_EQ(page.title(), "Learn More");
    const double W = 375;
    // The expected frames below are worked out from this width, so a different screen size stops
    // the test here and not in a row of frame mismatches.
    ASSERT_EQ(ApplicationFrameSize().width, W);

    // The resource has "Days that matter" and "Reminders"; the page is expected to show titles in
    // capitals, and they are measured that way too.
    const std::string title1 = "DAYS THAT MATTER", title2 = "REMINDERS";
    const std::string description =
        "The mode reads the signs you record and shows the days you are most likely to conceive, day by day, as the "
        "cycle goes on.";
    // Text heights are measured with the page's fonts and not written as numbers, so the check
    // does not depend on font metrics. The text width is 375 - 30 = 345.
    const double t1 = TextSizeForLabel(title1, ui::Font::boldSystemFont(17), 10, W - 30).height;
    const double d1 = TextSizeForLabel(description, ui::Font::systemFont(17), 1000, W - 30).height;
    const double t2 = TextSizeForLabel(title2, ui::Font::boldSystemFont(17), 10, W - 30).height;
    auto picture = ui::Image::named("ttc_learn_chart");
    ASSERT_TRUE(picture);
    // The picture takes 70% of the width, 262.5, and keeps its proportions: one of 200 by 100
    // would be 131.25 high.
    const double imageHeight = W * 0.7 * picture->size().height / picture->size().width;

    auto labels = pageViews<ui::Label>();
    // Two labels come from the first item and one from the second, whose empty description adds no
    // label.
    ASSERT_EQ(labels.size(), 3u);
    EXPECT_EQ(labels[0]->text(), title1);
    EXPECT_EQ(labels[0]->font(), ui::Font::boldSystemFont(17));
    EXPECT_EQ(labels[0]->frame(), (ui::Rect{15, 15, W - 30, t1}));
    EXPECT_EQ(labels[1]->text(), description);
    EXPECT_EQ(labels[1]->frame(), (ui::Rect{15, 15 + t1, W - 30, d1}));
    auto images = pageViews<ui::ImageView>();
    ASSERT_EQ(images.size(), 1u);
    // From here y follows the page downwards, starting below the top margin of 15, the title and
    // the description.
    double y = 15 + t1 + d1;
    // Centred, so the left edge is (375 - 262.5) / 2 = 56.25.
    EXPECT_EQ(images[0]->frame(), (ui::Rect{(W - W * 0.7) / 2, y + 15, W * 0.7, imageHeight}));
    // Steps over the gap of 15 above the picture, the picture itself and the gap of 25 that ends
    // the item.
    y += 15 + imageHeight + 25;

    auto player = page.aboutTTCVideoPlayer();
    ASSERT_TRUE(player);
    EXPECT_FALSE(player->shouldAutoplay());
    // The player has a fixed size and is centred at (375 - 248) / 2 = 63.5. It sits between the
    // first and second items, so the second title starts 429 + 25 = 454 further down.
    EXPECT_EQ(player->view()->frame(), (ui::Rect{(W - 248) / 2, y, 248, 429}));
    y += 429 + 25;
    EXPECT_EQ(labels[2]->text(), title2);
    EXPECT_EQ(labels[2]->frame(), (ui::Rect{15, y, W - 30, t2}));
    y += t2 + 25;
    // The scrollable height includes the gap of 25 after the last item.
    EXPECT_EQ(scroll().contentSize(), (ui::Size{W, y}));
    EXPECT_EQ(scroll().backgroundColor(), ui::Color::whiteColor());
}

// A list that is empty, of the wrong kind, missing or unreadable leads to the same bare page. The
// address is still requested, and its arrival must do no harm without a player.
TEST_F(TtcLearnMoreTest, WithoutItemsThePageIsEmptyAndTheAddressGoesNowhere) {
    const std::string address = server.baseURL() + "v.mp4";
    server.serve(kVideoAddress, R"({"about_video_url":")" + address + R"("})");
    struct Case {
        const char* name;
        std::string text; // "" writes no file
    } cases[] = {
        {"empty list", R"(<?xml version="1.0"?><plist version="1.0"><array/></plist>)"},
        {"not a list", R"(<?xml version="1.0"?><plist version="1.0"><dict/></plist>)"},
        {"missing", ""},
        {"unreadable", "not a property list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto file = c.text.empty() ? folder_.path() / "none.plist" : resource("empty.plist", c.text);
        // The server's count runs on across the cases, so each one waits for a request beyond the
        // number seen before its page opened.
        const auto asked = server.requestCount(kVideoAddress);
        auto& page = showPage(file);
        ASSERT_TRUE(waitFor([&] { return server.requestCount(kVideoAddress) > asked; }));
        // Time for the reply to arrive and find no player.
        waitFor([] { return false; }, 0.3);
        EXPECT_EQ(page.aboutTTCVideoPlayer(), nullptr);
        EXPECT_TRUE(pageViews<ui::Label>().empty());
        // With no items only the top margin of 15 is left as height.
        EXPECT_EQ(scroll().contentSize(), (ui::Size{375, 15}));
        EXPECT_EQ(ui::AlertBox::current(), nullptr);
    }
}

TEST_F(TtcLearnMoreTest, TheFetchedAddressReachesThePlayerPreparedNotPlaying) {
    const std::string address = server.baseURL() + "about.mp4";
    server.serve(kVideoAddress, R"({"about_video_url":")" + address + R"("})");
    auto& page = showPage(resource("two.plist", kTwoItems));
    auto player = page.aboutTTCVideoPlayer();
    ASSERT_TRUE(player);
    // The page is laid out before the address is known, so the player exists first and receives
    // its address when the reply comes.
    ASSERT_TRUE(waitFor([&] { return player->contentURL() == address; }));
    EXPECT_TRUE(player->isPreparedToPlay());
    // Being prepared must not start playback; the video waits for the user.
    EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped);

    // Leaving the page stops a video that is playing.
    player->play();
    ASSERT_EQ(player->playbackState(), ui::MoviePlaybackState::Playing);
    ASSERT_TRUE(driver.back());
    // page_ still holds the popped page, so its player can be read after leaving.
    EXPECT_EQ(player->playbackState(), ui::MoviePlaybackState::Stopped);
}

TEST_F(TtcLearnMoreTest, FailuresAlertAndKeepThePage) {
    server.serve(kVideoAddress, "{}", 500);
    // A pointer, because the page is only created when the helper runs the action below; the
    // checks in the last lambda then look at that page.
    TTCLearnMoreViewController* page = nullptr;
    testsupport::expectNetworkFailureAlerts(
        driver, [this](const std::function<bool()>& done) { return waitFor(done); }, [&] { page = &showPage(resource("two.plist", kTwoItems)); },
        [&] {
            EXPECT_EQ(nav_->topViewController(), page);
            EXPECT_EQ(pageViews<ui::Label>().size(), 3u);
            EXPECT_EQ(pageViews<ui::ImageView>().size(), 1u);
            // The failed request leaves the player in place without an address, next to the labels
            // and picture that came from the resource.
            EXPECT_TRUE(page->aboutTTCVideoPlayer()->contentURL().empty());
        });
}

TEST_F(TtcLearnMoreTest, LeavingCancelsTheRequest) {
    testsupport::LocalHttpServer::Reply held;
    // If the cancel were missed, this late failure would raise an alert, which the last check
    // would find.
    held.status = 500;
    held.held = true;
    server.serve(kVideoAddress, held);
    driver.setOutsideWorkWait(0.2);
    auto& page = showPage(resource("two.plist", kTwoItems));
    // Waits until the server has the request, so going back meets one that is really open.
    ASSERT_TRUE(waitFor([&] { return server.requestCount(kVideoAddress) == 1; }));
    ASSERT_NE(page.fetchTask(), nullptr);
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(page.fetchTask(), nullptr);
    // Released only after leaving; the fixed wait that follows gives a stray reply time to show
    // itself.
    server.release();
    waitFor([] { return false; }, 0.3);
    driver.settle();
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

TEST_F(TtcLearnMoreTest, TheShippedResourceFillsThePage) {
    // Reads the resource the app ships, not a file written by the test, so a mistake in its
    // content fails here.
    const auto items = TTCLearnMoreViewController::loadItems(foundation::Folders::resources() /
                                                             TTCLearnMoreViewController::ResourceName);
    ASSERT_GE(items.size(), 2u);
    for (const auto& item : items) {
        EXPECT_FALSE(item.title.empty());
        EXPECT_FALSE(item.description.empty());
        // A picture is optional, unlike the title and description, but one that is named must
        // load.
        if (!item.image.empty()) {
            EXPECT_TRUE(ui::Image::named(item.image)) << item.image;
        }
    }
}

} // namespace
