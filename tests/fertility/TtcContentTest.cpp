/*
 * Exercises the TTC service and the essential guide screen over real HTTP requests to a loopback
 * server whose replies each test chooses. A test first sets the reply for a path, then asks the
 * service directly or pushes the screen, and waits for a callback, a request count or a screen
 * change before checking. The web service, the web view engine factory and the reachability status
 * are shared across the process, so the fixture puts them back when a test ends. Held replies let
 * a test act while a request is still open.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "fertility/MNTtcService.h"
#include "fertility/TTCEssentialGuideTableViewController.h"
#include "model/UIFunctions.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "views/QVBlogViewController.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NetworkFailureAlerts.h"
#include "tests/support/NetworkFailureCases.h"
#include "tests/support/UITest.h"

namespace {

constexpr const char* kGuide = "/api/v2/ttc/guide.json";
constexpr const char* kVideo = "/api/v2/ttc/about_video_url.json";

// The service environment pointed at a loopback server; pages on the fake engine.
class TtcContentTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // Members exist before this body runs, so the server already has its address, and
    // webServiceSettings_ was built before the configuration changes here.
    TtcContentTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(server.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
    }
    // This body runs while the members are still alive, so the service stops and held replies go
    // out before the server is destroyed. Members then go in reverse order, which leaves
    // webServiceSettings_, declared first, to be destroyed last.
    ~TtcContentTest() override {
        MNWebService::sharedService().stop();
        server.release();
        ui::WebView::setEngineFactory(nullptr);
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }

    // What one request ended with.
    struct Outcome {
        std::optional<std::vector<TTCGuide>> guides;
        // The outer optional tells that the success callback ran, the inner one whether it brought
        // an address. The reply {} gives a set outer value holding nullopt, which is not the same
        // as no answer.
        std::optional<std::optional<std::string>> video;
        std::optional<foundation::Error> error;
        // Tests only whether a field is set, so an empty guide list or a missing address still
        // ends the wait.
        bool done() const { return guides || video || error; }
    };
    // Turns the callback call into a blocking one. A wait that runs out is recorded as a test
    // failure and gives an Outcome with nothing set, so callers assert on the field before reading
    // it.
    Outcome fetchGuide() {
        Outcome out;
        MNTtcService::sharedService().getEssentialGuideOnCompletion(
            [&](const std::vector<TTCGuide>& guides) { out.guides = guides; },
            [&](const foundation::Error& error) { out.error = error; });
        EXPECT_TRUE(waitFor([&] { return out.done(); }));
        return out;
    }
    Outcome fetchVideo() {
        Outcome out;
        MNTtcService::sharedService().getAboutVideoURLOnCompletion(
            [&](const std::optional<std::string>& url) { out.video = url; },
            [&](const foundation::Error& error) { out.error = error; });
        EXPECT_TRUE(waitFor([&] { return out.done(); }));
        return out;
    }

    // The guide screen on a navigation controller of its own.
    TTCEssentialGuideTableViewController& showGuide() {
        // The members keep the screen and its navigation alive after this returns, so guide_ can
        // still be read once the screen has been popped. The plain root controller gives the guide
        // something to go back to.
        guide_ = std::make_shared<TTCEssentialGuideTableViewController>();
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        window_ = show(nav_);
        nav_->pushViewController(guide_, false);
        driver.settle();
        return *guide_;
    }

    testsupport::LocalHttpServer server;
    std::shared_ptr<TTCEssentialGuideTableViewController> guide_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
};

// Each array element becomes one article, even a malformed one: the four-element reply gives four
// articles, with "" for a subject or body that is absent or not text. A reply that is not an array
// gives an empty list through the success callback, not an error.
TEST_F(TtcContentTest, GuideRepliesBecomeArticlesInOrder) {
    struct Case {
        const char* reply;
        std::vector<std::pair<std::string, std::string>> guides; // subject, body
    } cases[] = {
        {R"([{"guide":{"subject":"A","body":"<p>x</p>","x":1}},{}])", {{"A", "<p>x</p>"}, {"", ""}}},
        {R"({"guide":1})", {}},
        {"[]", {}},
        {R"([1,{"guide":2},{"guide":{"subject":null,"body":7}},{"guide":{"subject":"B"}}])",
         {{"", ""}, {"", ""}, {"", ""}, {"B", ""}}},
        {"null", {}},
    };
    for (const auto& c : cases) {
        server.serve(kGuide, c.reply);
        const auto out = fetchGuide();
        ASSERT_TRUE(out.guides.has_value()) << c.reply;
        std::vector<std::pair<std::string, std::string>> got;
        for (const auto& g : *out.guides) got.emplace_back(g.subject, g.body);
        EXPECT_EQ(got, c.guides) << c.reply;
    }
}

// A number is not turned into text: 7 gives nullopt, as do a missing key and a reply that is an
// array. None of these counts as a failure, since the success callback must run in each case.
TEST_F(TtcContentTest, VideoAddressOnlyFromAText) {
    const std::string address = server.baseURL() + "v.mp4";
    struct Case {
        std::string reply;
        std::optional<std::string> url;
    } cases[] = {
        {R"({"about_video_url":")" + address + R"("})", address},
        {"{}", std::nullopt},
        {R"({"about_video_url":7})", std::nullopt},
        {R"(["x"])", std::nullopt},
    };
    for (const auto& c : cases) {
        server.serve(kVideo, c.reply);
        const auto out = fetchVideo();
        ASSERT_TRUE(out.video.has_value()) << c.reply;
        EXPECT_EQ(*out.video, c.url) << c.reply;
    }
}

TEST_F(TtcContentTest, FailuresAndCancelledRequests) {
    // Both bodies are valid JSON, so the status alone has to cause the error, and it comes back as
    // the error's code.
    server.serve(kGuide, "[]", 500);
    server.serve(kVideo, "{}", 500);
    for (const auto& out : {fetchGuide(), fetchVideo()}) {
        ASSERT_TRUE(out.error.has_value());
        EXPECT_EQ(out.error->domain, MNWebServiceErrorDomain);
        EXPECT_EQ(out.error->code, 500);
    }

    testsupport::LocalHttpServer::Reply held;
    held.body = "[]";
    held.held = true;
    server.serve(kGuide, held);
    // Set by either callback, so the final check covers a late success as well as a late failure.
    bool called = false;
    auto task = MNTtcService::sharedService().getEssentialGuideOnCompletion(
        [&](const std::vector<TTCGuide>&) { called = true; }, [&](const foundation::Error&) { called = true; });
    // The failed fetch above was request 1, so a count of 2 means the held request has reached the
    // server and the cancel meets it in flight.
    ASSERT_TRUE(waitFor([&] { return server.requestCount(kGuide) >= 2; }));
    task->cancel();
    server.release();
    // A condition that is never true makes this a fixed wait. It follows release(), so the reply
    // has its chance to arrive and a callback that survived the cancel would show.
    waitFor([] { return false; }, 0.3);
    EXPECT_FALSE(called);
}

TEST_F(TtcContentTest, GuideScreenListsOpensAndMeasuresItsArticles) {
    server.serve(kGuide, R"([{"guide":{"subject":"A","body":"<p>x</p>"}},
        {"guide":{"subject":"How the days of your cycle change what your body tells you","body":"<p>y</p>"}}])");
    auto& screen = showGuide();
    ASSERT_TRUE(waitFor([&] { return screen.guidesArray().size() == 2; }));
    driver.settle();
    auto table = screen.tableView();
    EXPECT_EQ(screen.title(), "Essential Guide");
    EXPECT_EQ(table->headerTitle(0),
              "This 7-part course will help you better understand your cycle and maximize your chances of conception.");
    for (int row = 0; row < 2; ++row) {
        const std::string subject = screen.guidesArray()[static_cast<size_t>(row)].subject;
        EXPECT_EQ(table->cellForRow({0, row})->textLabel()->text(), subject);
        // Row height is the wrapped subject's height plus 25. On a view 375 wide the text wraps at
        // 325, so a text 20 high gives a row of 45.
        EXPECT_EQ(table->rectForRow({0, row}).height,
                  TextSizeForLabel(subject, ui::Font::systemFont(17), 100, screen.view()->bounds().width - 50).height + 25);
    }
    // The long second subject has to wrap, so one fixed height for both rows would fail here.
    EXPECT_GT(table->rectForRow({0, 1}).height, table->rectForRow({0, 0}).height);
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) driver.snapshot(std::filesystem::path(shots) / "essential_guide.png");

    ASSERT_TRUE(driver.tapRow(0, 0));
    // The cast gives null when another kind of screen is on top, which the next assertion catches.
    auto* page = dynamic_cast<QVBlogViewController*>(nav_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "A");
    // The engine is the fake one because the constructor installed its factory before any page was
    // made; it records the HTML it is given.
    auto engine = std::dynamic_pointer_cast<web::FakeWebView>(page->webView()->engine());
    ASSERT_EQ(engine->htmlLoads.size(), 1u);
    EXPECT_EQ(engine->htmlLoads[0].first, "<p>x</p>");
    EXPECT_FALSE(table->indexPathForSelectedRow());
}

TEST_F(TtcContentTest, GuideScreenFailureAlerts) {
    server.serve(kGuide, "[]", 500);
    // waitFor belongs to the fixture, so the helper gets it wrapped in a lambda, with showGuide as
    // the action that sends the request.
    testsupport::expectNetworkFailureAlerts(
        driver, [this](const std::function<bool()>& done) { return waitFor(done); }, [&] { showGuide(); });
}

TEST_F(TtcContentTest, LeavingTheGuideCancelsItsRequest) {
    testsupport::LocalHttpServer::Reply held;
    // A failing status makes a missed cancel visible: the late reply would raise the alert that
    // the last check rules out.
    held.status = 500;
    held.held = true;
    server.serve(kGuide, held);
    driver.setOutsideWorkWait(0.2);
    showGuide();
    ASSERT_TRUE(waitFor([&] { return server.requestCount(kGuide) == 1; }));
    // Without this check, the null task after going back could also mean that none was ever
    // stored.
    ASSERT_NE(guide_->fetchTask(), nullptr);
    ASSERT_TRUE(driver.back());
    EXPECT_EQ(guide_->fetchTask(), nullptr);
    server.release();
    waitFor([] { return false; }, 0.3);
    driver.settle();
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

} // namespace
