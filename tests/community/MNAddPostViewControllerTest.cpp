// The post composer against the maker API and storage stand-ins: modes, post types, the empty
// and groupless refusals, the photo from the picker, the library and the cropper, the three-size
// upload before the add, failures, leaving and the background.
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "community/MNAddPostViewController.h"
#include "community/MNSocialService.h"
#include "online/AmazonClientManager.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "online/StorageClient.h"
#include "platform/analytics/Analytics.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/PhotoLibrary.h"
#include "platform/ui/Screen.h"
#include "views/MNLoadingView.h"
#include "views/MNRoundedRectView.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/NetworkFailureCases.h"
#include "tests/support/StorageSetup.h"
#include "tests/support/StorageStandIn.h"
#include "tests/support/TokenVendingStandIn.h"
#include "tests/support/UITest.h"

namespace {

using nlohmann::json;
using testsupport::CommunityApi;

// Runs the composer end to end: a test opens it over a chart screen, fills it in, posts, and then
// reads what arrived at the maker API and at the storage server. Work crosses between the run
// loop, a virtual clock and real server traffic, so results are waited for, not assumed after a
// call. Request and put counts grow through a test, which is why some loops note them first and
// compare differences. The web service, account, analytics, photo library and reachability are
// shared by the process, so the fixture sets them up before a test.
const std::string kBucket = "menolia-test-bucket";
// The same path is the key for counting requests, for reading the last one and for setting faults,
// and open() gives the composer the matching group.
const std::string kPosts = std::string("api/v2/groups/") + CommunityApi::kGroupID + "/posts.json";

gfx::ImageRef picture(int width, int height, gfx::Color color) {
    return gfx::Image::draw({double(width), double(height)}, 1, [&](gfx::DrawingContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillRect({0, 0, double(width), double(height)});
    });
}

// Built in three layers: the settings guard, then the servers as members, then the constructor
// body that points the services at them. Destruction runs backwards, so the guard is the last of
// the fixture's own members to go, after the destructor body has cleared the configuration.
class MNAddPostViewControllerTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // User 42 shows up later in the storage path of uploaded photos. The analytics calls are
    // cleared because the clients outlive a test and events() reads what they recorded. Setting
    // the reachability also undoes the offline state that the failed-upload test leaves behind.
    MNAddPostViewControllerTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        testsupport::useStorageStandIn(storage, tokens, kBucket, configuration);
        MNSocialService::sharedService().stop();
        MNAccountService::sharedService().setCurrentUserInfo(MNUserInfo::initWithDictionary(json{{"id", 42}}));
        ui::PhotoLibrary::reset();
        ui::ImagePickerController::reset();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        analytics::AnalyticsClient::first().clearCalls();
        analytics::AnalyticsClient::second().clearCalls();
    }
    // The order matters: the screens go first, then the run loop delivers anything their teardown
    // queued while the servers still exist, and then the web service is stopped and its
    // configuration dropped. A server left on hold by an assertion that ended a test early is
    // released here.
    ~MNAddPostViewControllerTest() override {
        ui::AlertBox::dismissAllForTests();
        window.reset();
        navigation.reset();
        runLoop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        api.server().release();
        AmazonClientManager::resetForTesting();
        MNAccountService::sharedService().setCurrentUserInfo(std::nullopt);
        ui::PhotoLibrary::reset();
        ui::ImagePickerController::reset();
        ui::Screen::reset();
    }

    // A composer pushed over a "chart" screen, which it returns to.
    std::shared_ptr<MNAddPostViewController> open(const std::function<void(MNAddPostViewController&)>& setUp = {}) {
        chart = std::make_shared<ui::ViewController>();
        chart->setTitle("Chart");
        navigation = std::make_shared<ui::NavigationController>(chart);
        window = show(navigation);
        auto composer = std::make_shared<MNAddPostViewController>();
        composer->setIsAddingPost(true);
        composer->setGroupId(std::string(CommunityApi::kGroupID));
        composer->setPopToViewController(chart.get());
        // Runs after the defaults and before the push, so a mode can override the group or the
        // adding flags before the composer is shown. Another call of open() replaces the chart,
        // navigation controller and window, so a test can open several composers in turn.
        if (setUp) setUp(*composer);
        navigation->pushViewController(composer, false);
        driver.settle();
        return composer;
    }

    // Waits in real time while the virtual clock moves on in small steps (retry pauses).
    bool advanceUntil(const std::function<bool()>& done) {
        return waitFor([&] {
            advance(0.05);
            return done();
        });
    }
    ui::AlertBox* alert() const { return ui::AlertBox::current(); }
    std::vector<std::string> storedPaths() { return storage.objectPaths("/" + kBucket + "/attachments/"); }
    std::vector<std::string> events() {
        std::vector<std::string> out;
        // Keeps the calls that begin with "logEvent add_" and cuts the nine characters of
        // "logEvent ", so "logEvent add_genericpost" becomes "add_genericpost".
        for (auto& call : analytics::AnalyticsClient::first().calls())
            if (call.rfind("logEvent add_", 0) == 0) out.push_back(call.substr(9));
        return out;
    }
    // True from the first add onwards, so it suits the first post of a test. Later posts in the
    // same test have to compare requestCount() with a known number.
    bool posted() { return waitFor([&] { return api.community().requestCount(kPosts) > 0; }); }
    bool backOnTheChart() { return waitFor([&] { driver.settle(); return navigation->topViewController() == chart.get(); }); }

    testsupport::MakerApiStandIn api;
    testsupport::TokenVendingStandIn tokens;
    testsupport::StorageStandIn storage;
    std::shared_ptr<ui::ViewController> chart;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// open() marks the composer as adding a post, so the other modes switch that flag off before
// setting their own. A survey answer is an answer with post type 1, and a suggestion is an answer
// with an extra flag, which also takes the photo bar away.
TEST_F(MNAddPostViewControllerTest, EachModeHasItsTitleAndInput) {
    struct Case {
        const char* name;
        std::function<void(MNAddPostViewController&)> mode;
        const char* title;
        bool segmentShown;
        bool mediaShown;
    } cases[] = {
        {"post", [](MNAddPostViewController&) {}, "New Post", true, true},
        {"comment", [](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingComment(true); }, "Tip Comment", false, true},
        {"answer", [](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingAnswer(true); }, "Answer", false, true},
        {"survey answer",
         [](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingAnswer(true), c.setPostType(1); },
         "Survey Answer", false, true},
        {"suggestion",
         [](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingAnswer(true), c.setForSuggestion(true); },
         "Suggestion", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto composer = open(c.mode);
        EXPECT_EQ(composer->title(), c.title);
        EXPECT_EQ(composer->navigationItem().rightBarButtonItem()->title(), "Post");
        EXPECT_EQ(!composer->postTypeSegCtrlr()->isHidden(), c.segmentShown);
        EXPECT_EQ(!composer->addMediaView()->isHidden(), c.mediaShown);
        EXPECT_EQ(composer->inputBackgroundButton()->frame().y, c.segmentShown ? 49 : 5);
        EXPECT_EQ(composer->inputTextView()->frame().y, composer->inputBackgroundButton()->frame().y + 4);
        EXPECT_TRUE(composer->inputTextView()->isFirstResponder());
        EXPECT_EQ(composer->contentSubview()->subviews().front().get(), composer->addMediaView());
    }
}

// The first segment depends on the group: type 3 when postTypesGroup is 1, type 0 for the groups 0
// and 3. Segments 1 and 2 give types 1 and 2 in both groups tried.
TEST_F(MNAddPostViewControllerTest, TheSegmentChoosesThePostType) {
    struct Case {
        int postTypesGroup, segment, type;
    } cases[] = {{1, 0, 3}, {0, 0, 0}, {3, 0, 0}, {1, 1, 1}, {0, 1, 1}, {1, 2, 2}, {0, 2, 2}};
    for (const auto& c : cases) {
        auto composer = open([&](MNAddPostViewController& p) { p.setPostTypesGroup(c.postTypesGroup); });
        composer->postTypeSegCtrlr()->setSelectedSegmentIndex(c.segment);
        EXPECT_EQ(composer->selectedPostType(), c.type) << c.postTypesGroup << " " << c.segment;
    }
    // Sent as the post's type, with the text as its title and no media fields.
    auto composer = open([](MNAddPostViewController& p) { p.setPostTypesGroup(1); });
    composer->inputTextView()->setText("Cramps on day 3?");
    ASSERT_TRUE(driver.tap("Post"));
    ASSERT_TRUE(posted());
    auto sent = api.community().lastRequest(kPosts);
    ASSERT_TRUE(sent);
    EXPECT_EQ(sent->fields.at("post[post_type]"), "3");
    EXPECT_EQ(sent->fields.at("post[title]"), "Cramps on day 3?");
    EXPECT_EQ(sent->fields.count("media_item[name]"), 0u);
    EXPECT_TRUE(backOnTheChart());
    // Two events per post: a general one and one chosen by type. The composers opened in the loop
    // did not post, so they add nothing to the list.
    EXPECT_EQ(events(), (std::vector<std::string>{"add_genericpost", "add_surveystylequestion"}));
    EXPECT_EQ(storage.putCount(), 0u);
}

// A refusal is an alert and nothing more: the button stays enabled, no loading view is on screen
// and nothing reaches a server or analytics. The last two cases carry a text or a photo, so it is
// the missing group, once empty and once absent, that stops them.
TEST_F(MNAddPostViewControllerTest, AnEmptyItemIsRefusedPerMode) {
    struct Case {
        std::function<void(MNAddPostViewController&)> mode;
        const char* message;
    } cases[] = {
        {[](MNAddPostViewController&) {}, "Cannot add empty question"},
        {[](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingComment(true); }, "Cannot add empty tip comment"},
        {[](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingAnswer(true); }, "Cannot add empty answer"},
        {[](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingAnswer(true), c.setPostType(1); },
         "Cannot add empty survey answer"},
        {[](MNAddPostViewController& c) { c.setIsAddingPost(false), c.setIsAddingAnswer(true), c.setForSuggestion(true); },
         "Cannot add empty suggestion"},
        // A new post without a group is refused even with a text.
        {[](MNAddPostViewController& c) { c.setGroupId(std::string()), c.setDefaultText("Hello"); },
         "Cannot add post without a group"},
        {[](MNAddPostViewController& c) { c.setGroupId(std::nullopt), c.setDefaultImage(picture(600, 600, gfx::Color::redColor())); },
         "Cannot add post without a group"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        auto composer = open(c.mode);
        composer->postItem();
        ASSERT_TRUE(alert());
        EXPECT_EQ(alert()->title(), "");
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_EQ(alert()->numberOfButtons(), 1);
        EXPECT_EQ(alert()->buttonTitle(0), "OK");
        EXPECT_TRUE(composer->navigationItem().rightBarButtonItem()->isEnabled());
        EXPECT_FALSE(composer->loadingView() && composer->loadingView()->superview());
        ui::AlertBox::dismissAllForTests();
    }
    // Gives a request sent by mistake time to arrive before the logs are checked for emptiness.
    settle(0.2);
    EXPECT_TRUE(api.community().log().empty());
    EXPECT_EQ(storage.putCount(), 0u);
    EXPECT_TRUE(events().empty());
}

// The text is not trimmed, so two spaces count as content. With a photo and no text the title is
// still sent, as an empty string; at() would throw if the field were missing.
TEST_F(MNAddPostViewControllerTest, WhitespaceIsATextAndAPhotoAloneIsEnough) {
    auto composer = open();
    composer->inputTextView()->setText("  ");
    composer->postItem();
    ASSERT_TRUE(posted());
    EXPECT_EQ(api.community().lastRequest(kPosts)->fields.at("post[title]"), "  ");
    EXPECT_TRUE(backOnTheChart());

    composer = open([](MNAddPostViewController& c) { c.setDefaultImage(picture(600, 600, gfx::Color::blueColor())); });
    composer->postItem();
    ASSERT_TRUE(waitFor([&] { return api.community().requestCount(kPosts) == 2; }));
    auto sent = api.community().lastRequest(kPosts);
    EXPECT_EQ(sent->fields.at("post[title]"), "");
    EXPECT_EQ(sent->fields.count("media_item[name]"), 1u);
}

TEST_F(MNAddPostViewControllerTest, LongPostsArriveWhole) {
    // Letters of one, two and three bytes, so that a text cut anywhere shows.
    const auto text = [](std::size_t characters) {
        // The pieces are repeated until the wanted number of characters, not bytes, is reached.
        // One round is 33 characters in 36 bytes, so 1000 characters are 30 rounds and 10 more
        // letters, 1090 bytes. Signs such as &, %, = and + have a meaning in form-encoded data, so
        // an escaping slip would change the title as well.
        const char* const pieces[] = {"Day 3: cramps & 100% tired. ", "Ä", "\u2014", "?=+"};
        std::string out;
        std::size_t n = 0;
        while (n < characters)
            for (const char* piece : pieces) {
                for (const char* c = piece; *c && n < characters; ++c) {
                    const auto lead = static_cast<unsigned char>(*c);
                    // The lead byte of a UTF-8 character tells its length. Three sizes cover the
                    // pieces above, which must not hold a four-byte character. append() copies the
                    // whole character, and the skip of length - 1 plus the loop's own step lands
                    // on the next lead byte.
                    const int length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : 3;
                    out.append(c, length);
                    c += length - 1;
                    ++n;
                }
            }
        return out;
    };
    for (std::size_t characters : {1000u, 2047u, 2048u, 4000u, 6000u, 12000u, 60000u}) {
        SCOPED_TRACE(std::to_string(characters) + " characters");
        const auto adds = api.community().requestCount(kPosts);
        auto composer = open();
        const std::string written = text(characters);
        composer->inputTextView()->setText(written);
        composer->postItem();
        // Stops on an alert too, so a refused text is reported with its message instead of running
        // into the timeout.
        ASSERT_TRUE(waitFor([&] { return api.community().requestCount(kPosts) == adds + 1 || alert() != nullptr; }))
            << "neither sent nor refused";
        EXPECT_FALSE(alert()) << alert()->message();
        ui::AlertBox::dismissAllForTests();
        ASSERT_EQ(api.community().requestCount(kPosts), adds + 1);
        EXPECT_EQ(api.community().lastRequest(kPosts)->fields.at("post[title]"), written);
        EXPECT_TRUE(backOnTheChart());
    }
}

TEST_F(MNAddPostViewControllerTest, ThePresetChartIsStoredInThreeSizesBeforeThePostIsAdded) {
    auto chartPicture = picture(600, 600, gfx::Color::rgb(120, 60, 160));
    auto composer = open([&](MNAddPostViewController& c) {
        c.setDefaultImage(chartPicture);
        c.setDefaultText("Cycle: February 26, 2024");
    });
    // Shown at once as the thumbnail, with the three exact copies.
    EXPECT_EQ(composer->picTaken(), chartPicture);
    EXPECT_FALSE(composer->takenPicView()->isHidden());
    EXPECT_TRUE(composer->takePicView()->isHidden());
    EXPECT_TRUE(composer->takeCameraView()->isHidden());
    EXPECT_EQ(composer->takenPicImageView()->image(), composer->image196x196());
    EXPECT_EQ(composer->takenPicImageView()->cornerRadius(), 4);
    // The 600 x 600 original is reduced for the first copy and enlarged for the other two, so both
    // directions of scaling are covered.
    for (auto [image, side] : {std::pair{composer->image196x196(), 196}, {composer->image640x640(), 640},
                               {composer->image1280x1280(), 1280}}) {
        ASSERT_TRUE(image);
        EXPECT_EQ(image->pixelWidth(), side);
        EXPECT_EQ(image->pixelHeight(), side);
    }
    EXPECT_EQ(composer->inputTextView()->text(), "Cycle: February 26, 2024");

    composer->postItem();
    // Checked before any waiting: postItem() itself has to bring up the loading view and disable
    // the button.
    EXPECT_TRUE(composer->loadingView() && composer->loadingView()->superview());
    EXPECT_FALSE(composer->navigationItem().rightBarButtonItem()->isEnabled());
    ASSERT_TRUE(posted());
    // Every part was stored before the add went out.
    auto sent = api.community().lastRequest(kPosts);
    // The name is not known beforehand, so it is read back from the add and used to build the
    // storage folder. Finding the parts there ties the two requests together.
    const std::string name = sent->fields.at("media_item[name]");
    const std::string base = "/" + kBucket + "/attachments/users/42/images/" + name + "/";
    ASSERT_EQ(storedPaths(), (std::vector<std::string>{base + "large", base + "medium", base + "small"}));
    // The reported file size is that of the small copy, not the total of the three.
    EXPECT_EQ(sent->fields.at("media_item[file_size]"), std::to_string(storage.object(base + "small")->body.size()));
    EXPECT_EQ(storage.object(base + "small")->headers.at("x-amz-acl"), "public-read");
    EXPECT_EQ(sent->fields.at("post[title]"), "Cycle: February 26, 2024");
    EXPECT_TRUE(backOnTheChart());
    EXPECT_FALSE(alert());
    EXPECT_EQ(events(), (std::vector<std::string>{"add_genericpost", "add_standardquestion"}));
    EXPECT_EQ(analytics::AnalyticsClient::second().calls().size(), 2u);
    settle(0.2);
    EXPECT_EQ(storedPaths().size(), 3u) << "the post's photo stays";
}

TEST_F(MNAddPostViewControllerTest, FailuresAlertAndARetryReusesTheStoredPhoto) {
    for (const auto& c : testsupport::networkFailureCases()) {
        SCOPED_TRACE(c.message);
        auto composer = open([](MNAddPostViewController& p) { p.setDefaultImage(picture(300, 300, gfx::Color::redColor())); });
        // The add's failure is held at the server until the network is in the case's state.
        api.community().setFault(kPosts, CommunityApi::Fault::HeldStatus, 500);
        // The add goes out and is counted, but its answer waits at the server. The reachability is
        // changed in between and then the answer is let go, so the composer handles the same
        // status 500 under each network state, and a different message comes from that state.
        api.server().hold();
        const auto puts = storage.putCount();
        const auto adds = api.community().requestCount(kPosts);
        composer->postItem();
        // Unreachable only once the photo is stored, so that the add is what fails.
        ASSERT_TRUE(waitFor([&] { return api.community().requestCount(kPosts) == adds + 1; }));
        testsupport::setReachability(c);
        api.server().release();
        ASSERT_TRUE(waitFor([&] { return alert() != nullptr; }));
        EXPECT_EQ(alert()->message(), c.message);
        EXPECT_TRUE(composer->navigationItem().rightBarButtonItem()->isEnabled());
        EXPECT_FALSE(composer->loadingView()->superview());
        // One put per size. The retry further down must leave this number as it is while the add
        // count goes up by one.
        EXPECT_EQ(storage.putCount(), puts + 3);
        ui::AlertBox::dismissAllForTests();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);

        // The retry sends the same photo without storing it again.
        api.community().setFault(kPosts, CommunityApi::Fault::None);
        const std::string first = api.community().lastRequest(kPosts)->fields.at("media_item[name]");
        composer->postItem();
        ASSERT_TRUE(waitFor([&] { return api.community().requestCount(kPosts) == adds + 2; }));
        EXPECT_EQ(api.community().lastRequest(kPosts)->fields.at("media_item[name]"), first);
        EXPECT_EQ(storage.putCount(), puts + 3);
        EXPECT_TRUE(backOnTheChart());
    }
}

TEST_F(MNAddPostViewControllerTest, AFailedUploadAlertsAndLeavesNothingStored) {
    auto composer = open([](MNAddPostViewController& p) { p.setDefaultImage(picture(300, 300, gfx::Color::redColor())); });
    // Three failures in a row for the medium copy fit the four puts counted below: one for another
    // size and three tries of this one. The pauses between tries run on the virtual clock, so the
    // wait has to advance it.
    storage.failPutsTo("/medium", 500, "InternalError", 3);
    composer->postItem();
    ASSERT_TRUE(advanceUntil([&] { return alert() != nullptr; }));
    EXPECT_EQ(storage.putCount(), 4u);
    EXPECT_EQ(alert()->title(), "Error");
    EXPECT_TRUE(composer->navigationItem().rightBarButtonItem()->isEnabled());
    // The part stored before the failure is removed separately, which may finish after the alert
    // appears.
    EXPECT_TRUE(waitFor([&] { return storedPaths().empty(); }));
    EXPECT_EQ(api.community().requestCount(kPosts), 0u);
    ui::AlertBox::dismissAllForTests();

    // The device clock refused: the date message, or no connection when offline.
    for (const bool reachable : {true, false}) {
        // RequestTimeTooSkewed is Amazon S3's error code for a request whose time is too far from
        // the server's clock. The same refusal is prepared for both passes, so the reachability
        // decides between the date message and the connection message. Both passes post from the
        // composer that failed before, so it has to accept another try.
        storage.failPuts(403, "RequestTimeTooSkewed", 2);
        foundation::Reachability::setInternetStatus(reachable ? foundation::Reachability::Status::ViaWiFi
                                                              : foundation::Reachability::Status::NotReachable);
        AmazonClientManager::resetForTesting();
        composer->postItem();
        ASSERT_TRUE(advanceUntil([&] { return alert() != nullptr; })) << reachable;
        EXPECT_EQ(alert()->title(), "Error");
        EXPECT_EQ(alert()->message(), reachable ? "Your post could not be completed because your device's date is incorrect. "
                                                  "Please go to your device's Settings/General/Date&Time to correct your "
                                                  "date and try again."
                                                : "No internet connection.");
        ui::AlertBox::dismissAllForTests();
    }
}

TEST_F(MNAddPostViewControllerTest, LeavingDuringTheUploadCancelsItSilently) {
    auto composer = open([](MNAddPostViewController& p) { p.setDefaultImage(picture(300, 300, gfx::Color::redColor())); });
    composer->inputTextView()->setText("Hello");
    composer->postItem();
    // One stored part proves that the upload is under way and that there is something to remove.
    ASSERT_TRUE(waitFor([&] { return !storedPaths().empty(); }));
    navigation->popViewController(false);
    // Drops the test's own reference, which would otherwise keep the popped composer alive.
    composer.reset();
    advance(5);
    settle(0.3);
    EXPECT_FALSE(alert());
    EXPECT_EQ(api.community().requestCount(kPosts), 0u);
    EXPECT_TRUE(waitFor([&] { return storedPaths().empty(); }));
}

TEST_F(MNAddPostViewControllerTest, TheBackgroundCancelsButKeepsTheTextAndPhoto) {
    auto composer = open([](MNAddPostViewController& p) { p.setDefaultImage(picture(300, 300, gfx::Color::redColor())); });
    composer->inputTextView()->setText("Hello");
    // With puts held, the first one reaches the server and stays unanswered, so the upload is
    // certain to be running when the app goes to the background.
    storage.holdPuts(true);
    composer->postItem();
    ASSERT_TRUE(waitFor([&] { return storage.putCount() == 1; }));
    ui::Application::shared().enterBackground();
    runLoop();
    storage.holdPuts(false);
    EXPECT_FALSE(composer->mediaUploader());
    EXPECT_FALSE(composer->loadingView()->superview());
    EXPECT_TRUE(composer->navigationItem().rightBarButtonItem()->isEnabled());
    EXPECT_EQ(composer->inputTextView()->text(), "Hello");
    EXPECT_TRUE(composer->picTaken());
    // The held put has been let go, so an answer to the cancelled upload could still arrive; it
    // must raise no alert.
    settle(0.3);
    EXPECT_FALSE(alert());
    // And posting again works.
    composer->postItem();
    ASSERT_TRUE(posted());
    EXPECT_TRUE(backOnTheChart());
}

TEST_F(MNAddPostViewControllerTest, PhotosComeFromThePickerTheLibraryAndTheCropper) {
    const auto folder = folder_.path() / "Pictures";
    std::filesystem::create_directories(folder);
    ASSERT_TRUE(picture(400, 300, gfx::Color::redColor())->writePNG(folder / "a.png"));
    ASSERT_TRUE(picture(300, 400, gfx::Color::blueColor())->writePNG(folder / "b.png"));
    ui::ImagePickerController::setLibraryFolder(folder);

    auto composer = open();
    // Picked with the picture: the cropper opens; "Done" makes its square the photo.
    ASSERT_TRUE(driver.tap("Photo Library"));
    driver.settle();
    // The first row is a.png, 400 x 300, which is fitted to 1280 x 960. Left as it opens, the
    // cropper cuts the centred square on the short side, which gives the 960 pixels checked after
    // "Done".
    ASSERT_TRUE(driver.tapRow(0, 0));
    driver.settle();
    auto* cropper = dynamic_cast<ImageCropper*>(driver.visibleViewController());
    ASSERT_TRUE(cropper);
    EXPECT_EQ(cropper->image()->pixelWidth(), 1280);
    ASSERT_TRUE(driver.tap("Done"));
    driver.settle();
    ASSERT_TRUE(composer->picTaken());
    EXPECT_EQ(composer->picTaken()->pixelWidth(), 960);
    EXPECT_EQ(composer->takenPicImageView()->image()->pixelAt(98, 98), gfx::Color::redColor());

    // Removed, then picked by reference: the library answers later.
    ASSERT_TRUE(driver.tap("Remove photo"));
    EXPECT_FALSE(composer->picTaken());
    EXPECT_TRUE(composer->takenPicView()->isHidden());
    EXPECT_FALSE(composer->takePicView()->isHidden());
    ui::ImagePickerController::setInfoHoldsReferenceOnly(true);
    // The delay keeps the first request open long enough for a second one to be made; the 2.5
    // seconds advanced later cover it.
    ui::PhotoLibrary::setAnswerDelay(2);
    ASSERT_TRUE(driver.tap("Photo Library"));
    driver.settle();
    ASSERT_TRUE(driver.tapRow(0, 0));
    const auto first = composer->imageRequestID();
    EXPECT_GT(first, 0);
    EXPECT_TRUE(composer->loadingPhotoView()->superview());
    // Another pick before the first answer: only the later one counts.
    composer->getPhotoUsingPhImageManager(ui::PhotoLibrary::referenceURL(folder / "b.png"));
    EXPECT_NE(composer->imageRequestID(), first);
    advance(2.5);
    driver.settle();
    cropper = dynamic_cast<ImageCropper*>(driver.visibleViewController());
    ASSERT_TRUE(cropper);
    EXPECT_EQ(cropper->image()->pixelHeight(), 1280);
    EXPECT_EQ(cropper->image()->pixelAt(10, 10), gfx::Color::blueColor());
    EXPECT_EQ(composer->imageRequestID(), 0);
    EXPECT_FALSE(composer->loadingPhotoView()->superview());
    ASSERT_TRUE(driver.tap("Cancel"));
    driver.settle();
    EXPECT_FALSE(composer->picTaken());

    // A reference to no picture of the library.
    composer->getPhotoUsingPhImageManager("assets-library://asset/../secret.png");
    // The two-second answer delay is still set, so the clock moves on before the alert is looked
    // for.
    advance(2.5);
    ASSERT_TRUE(alert());
    EXPECT_EQ(alert()->title(), "Error");
    EXPECT_EQ(alert()->message(), "There was a problem loading the photo.");
}

// The photo's view is taller than the bar it replaces: it carries the bar's look, so the photo
// never straddles the emptied bar's edge.
TEST_F(MNAddPostViewControllerTest, AChosenPhotoSitsOnOneBar) {
    auto composer = open([](MNAddPostViewController& p) { p.setDefaultImage(picture(300, 300, gfx::Color::redColor())); });
    ui::View::layoutAllWindows();
    const auto bar = composer->addMediaView()->frame();
    const auto pic = composer->takenPicView()->frame();
    // Equal bottoms and widths with a top at or above the bar's mean that the photo view spans the
    // bar's full height, so with the same background the two look like one.
    EXPECT_LE(pic.y, bar.y);
    EXPECT_EQ(pic.maxY(), bar.maxY());
    EXPECT_EQ(pic.width, bar.width);
    EXPECT_EQ(composer->takenPicView()->backgroundColor(), composer->addMediaView()->backgroundColor());
    // The thumbnail lies inside it.
    const auto thumbnail = composer->takenPicImageView()->frameInWindow();
    EXPECT_TRUE(composer->takenPicView()->frameInWindow().contains(thumbnail));
}

TEST_F(MNAddPostViewControllerTest, TheLayoutFollowsTheScreenAndTheKeyboard) {
    auto composer = open([](MNAddPostViewController& p) { p.setDefaultImage(picture(300, 300, gfx::Color::redColor())); });
    ui::View::layoutAllWindows();
    const double contentHeight = composer->contentSubview()->bounds().height;
    // The keyboard is up: the photo bar sits on it, the photo on the bar, the text above.
    ASSERT_TRUE(ui::Keyboard::isVisible());
    EXPECT_EQ(composer->keyboardHeight(), ui::Keyboard::kHeight);
    const auto bar = composer->addMediaView()->frame();
    EXPECT_EQ(bar.maxY(), contentHeight - ui::Keyboard::kHeight);
    EXPECT_EQ(bar.width, 375);
    EXPECT_EQ(composer->takenPicView()->frame().maxY(), bar.maxY());
    // From the bottom up: keyboard, bar and photo view sharing one bottom edge, a gap of 10
    // points, then the input background. The text view lies inside that by 2 points at the sides
    // and 4 above and below, matching the 4-point step checked for the modes.
    EXPECT_EQ(composer->inputBackgroundButton()->frame().maxY(), composer->takenPicView()->frame().y - 10);
    EXPECT_EQ(composer->inputTextView()->frame(), composer->inputBackgroundButton()->frame().inset(2, 4));
    composer->view()->endEditing(true);
    driver.settle();
    EXPECT_EQ(composer->keyboardHeight(), 0);
    // The keyboard height is 0 now, so the bar's bottom edge meets the end of the content.
    EXPECT_EQ(composer->addMediaView()->frame().maxY(), contentHeight);

    ui::Screen::setSize({320, 480});
    // The size is set before a new composer is opened, so this one is laid out for the small
    // screen from the start. The fixture's destructor puts the screen back.
    composer = open();
    EXPECT_EQ(composer->takenPicImageView()->frame().size(), (gfx::Size{50, 50}));
    EXPECT_EQ(composer->takenPicView()->frame().height, 64);
    EXPECT_EQ(composer->cancelButton()->frame().x, 37);
}

} // namespace
