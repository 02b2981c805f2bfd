/*
 * Drives the help side of the application from its settings list: links, questions and answers,
 * the browser, the support menu, mails and the sponsor page, and lastly the addresses these use. A
 * test usually serves a reply on the loopback server, calls openSettings() and then taps or pushes
 * its way to a screen. openSettings() must come before the helpers that use nav_, because it
 * launches the application, swaps in the test configuration and finds the navigation controller.
 * Web pages run on a fake engine whose loads a test can finish or fail itself. Mails are read back
 * from the outbox, and addresses given to the system from the application's log.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/analytics/Analytics.h"
#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/ActivityIndicator.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ShareSheet.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "community/MNSocialService.h"
#include "tests/support/ReadMail.h"
#include "views/AboutViewController.h"
#include "online/EmailBackup.h"
#include "shell/FaqAnswerViewController.h"
#include "shell/FaqViewController.h"
#include "shell/MNCustomAdViewController.h"
#include "shell/MNDeepLink.h"
#include "views/MNTextViewController.h"
#include "views/QVBlogViewController.h"
#include "shell/SupportViewController.h"
#include "tests/shell/ShellFixture.h"
#include "tests/support/LocalHttpServer.h"

namespace shelltest {
namespace {

// Path under which replies are served and requests counted. The language is sent as a query and is
// no part of it.
constexpr const char* kFaqPath = "/api/v2/faqs.json";

// The application launched with its services pointed at a loopback server, and page views on
// the fake engine.
class SupportTest : public ShellTest {
protected:
    SupportTest() {
        // The factory holds for web views made from now on, so it is set before a screen creates
        // one.
        ui::WebView::setEngineFactory([](ui::Size) { return std::make_shared<web::FakeWebView>(); });
        // Shared items are recorded for the whole process. The sponsor test compares the entire
        // record and needs it to start empty.
        ui::ShareSheet::resetSharedItems();
    }
    ~SupportTest() override {
        // The service stops before replies still held by the server are let go. The lines after
        // that put back process-wide state which a test may have changed: the web engine, the
        // network status and the device's and application's details.
        MNWebService::sharedService().stop();
        server.release();
        ui::WebView::setEngineFactory(nullptr);
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        device::ApplicationInfo::main().reset();
        device::Device::current().reset();
    }

    // The application launched and its settings list open: the screens here are pushed on
    // the settings' navigation.
    void openSettings() {
        launch();
        // The launch installs the production environment; this one replaces it.
        auto configuration = MNServiceConfiguration::testConfiguration();
        // The host is set before the configuration is handed over, so the service's requests go to
        // the loopback server from the start.
        configuration->setHost(server.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        ASSERT_TRUE(driver.tap("settings"));
        // ASSERT can only be used in a function that returns nothing, which is why the controller
        // is left in nav_ instead of being returned.
        ASSERT_NE(driver.visibleViewController(), nullptr);
        nav_ = driver.visibleViewController()->navigationController();
        ASSERT_NE(nav_, nullptr);
    }
    // Valid after openSettings() only, which fills nav_.
    ui::NavigationController& nav() { return *nav_; }
    ui::ViewController* top() { return nav().topViewController(); }
    template <class T>
    T* topAs() {
        // Null when the top screen is of another type, so callers check the result before using
        // it.
        return dynamic_cast<T*>(top());
    }
    // Pushes without animation and settles, so work the screen starts on appearing, such as a
    // fetch, has normally finished on return.
    void push(const std::shared_ptr<ui::ViewController>& screen) {
        nav().pushViewController(screen, false);
        driver.settle();
    }
    // The questions list as the support menu opens it (or the settings list, without support).
    FaqViewController& openFaq(bool withSupport) {
        // With support the list is titled "Support" and has a header and a contact link in its
        // footer. Without it the title is "FAQ" and both are absent.
        push(std::make_shared<FaqViewController>(ui::TableViewStyle::Grouped, withSupport));
        auto* faq = topAs<FaqViewController>();
        EXPECT_NE(faq, nullptr);
        // The navigation controller owns the list, so the reference is good only until the screen
        // is popped.
        return *faq;
    }
    // A picture of the screen for a person to look at, when asked for.
    void shot(const char* name) {
        // Does nothing unless MENOLIA_SHOTS names a folder, so ordinary runs write no pictures.
        if (const char* folder = std::getenv("MENOLIA_SHOTS")) driver.snapshot(std::filesystem::path(folder) / name);
    }
    static std::shared_ptr<web::FakeWebView> fake(const std::shared_ptr<ui::WebView>& view) {
        // Null if the view's engine is not the fake one. The shared pointer lets a test keep the
        // engine after its screen has gone.
        return std::dynamic_pointer_cast<web::FakeWebView>(view->engine());
    }
    // Taps the link as a finger would: it takes the label that comes first in the footer, expects
    // exactly one link in it and touches the middle of that link.
    void tapFooterLink(FaqViewController& faq) {
        auto footer = faq.tableView()->tableFooterView();
        ASSERT_TRUE(footer && !footer->subviews().empty());
        auto* label = dynamic_cast<ui::LinkLabel*>(footer->subviews().front().get());
        ASSERT_NE(label, nullptr);
        auto links = label->links();
        ASSERT_EQ(links.size(), 1u);
        // The link's rectangle is in the label's coordinates, while tapAt() takes a point in the
        // window.
        ASSERT_TRUE(driver.tapAt(label->convertToWindow(links[0].rect.center())));
    }
    // The one message in the outbox.
    static mail::Message sentMessage() {
        auto files = mail::ComposeViewController::messagesIn(mail::ComposeViewController::outboxFolder());
        // EXPECT with a plain return, because ASSERT can't be used in a function that returns a
        // value. An empty outbox then gives an empty message and the caller's comparisons fail.
        EXPECT_EQ(files.size(), 1u);
        if (files.empty()) return {};
        auto message = testsupport::readMail(files.back());
        EXPECT_TRUE(message.has_value());
        return message.value_or(mail::Message{});
    }
    void sendPresentedMail() {
        // The composer must already be presented, so callers first tap whatever opens it and
        // settle.
        auto* composer = dynamic_cast<mail::ComposeViewController*>(nav().presentedViewController());
        ASSERT_NE(composer, nullptr);
        composer->send();
        driver.settle();
    }

    testsupport::LocalHttpServer server;
    // Not owned. It points into the launched application and is null until openSettings() has run.
    ui::NavigationController* nav_ = nullptr;
};

// ---- Links ------------------------------------------------------------------------------------

TEST_F(SupportTest, OnlyWebAddressesOpenInTheBrowser) {
    openSettings();
    struct Case {
        const char* url;
        bool pushes;
    } cases[] = {
        {"HTTPS://example.invalid/a", true}, {"http://example.invalid/b", true}, {"hTTp://example.invalid/c", true},
        {"mailto:a@b.invalid", false},        {"tel:1", false},                   {"abc", false},
        {"file:///etc/passwd", false},        {"javascript:alert(1)", false},     {"https", false},
        {"", false},                          {"httpx://example.invalid", false},
    };
    for (const auto& c : cases) {
        // Counted afresh for each address. An accepted one must add exactly one screen and a
        // refused one none.
        const size_t before = nav().viewControllers().size();
        EXPECT_EQ(MNDeepLink::openURLByPushing(c.url, &nav()), c.pushes) << c.url;
        driver.settle();
        ASSERT_EQ(nav().viewControllers().size(), before + (c.pushes ? 1 : 0)) << c.url;
        if (!c.pushes) continue;
        auto* browser = topAs<QVBlogViewController>();
        ASSERT_NE(browser, nullptr) << c.url;
        EXPECT_EQ(browser->URLString(), c.url);
        EXPECT_EQ(browser->title(), "");
        ASSERT_TRUE(driver.back());
    }
    // Without a navigation controller there is nothing to push on, so even a web address reports
    // false.
    EXPECT_FALSE(MNDeepLink::openURLByPushing("https://example.invalid", nullptr));

    const size_t before = nav().viewControllers().size();
    // openURL() with this address and the target "x" must neither push nor present anything.
    MNDeepLink::openURL("tovanimenoliasocial://x", &nav());
    driver.settle();
    EXPECT_EQ(nav().viewControllers().size(), before);
    EXPECT_EQ(nav().presentedViewController(), nullptr);
}

// ---- Questions --------------------------------------------------------------------------------

TEST_F(SupportTest, QuestionsListFromTheSettingsAndFromTheSupportMenu) {
    // Served before the list opens, because opening it sends the request.
    server.serve(kFaqPath, R"([{"faq":{"question":"Q1","answer":"A1"}}])");
    openSettings();
    ASSERT_TRUE(driver.tap("FAQ"));
    auto* bare = topAs<FaqViewController>();
    ASSERT_NE(bare, nullptr);
    auto request = server.lastRequest(kFaqPath);
    ASSERT_TRUE(request.has_value());
    EXPECT_EQ(request->query, "language=en");
    EXPECT_EQ(bare->title(), "FAQ");
    EXPECT_FALSE(bare->tableView()->headerTitle(0).has_value());
    EXPECT_EQ(bare->tableView()->tableFooterView(), nullptr);
    ASSERT_EQ(bare->tableView()->numberOfRows(0), 1);
    EXPECT_EQ(bare->tableView()->cellForRow({0, 0})->textLabel()->text(), "Q1");
    // A row is as high as its measured question plus 22 points. The font and the limits 100 and
    // 273 must match those the list measures with.
    EXPECT_EQ(bare->tableView()->rectForRow({0, 0}).height,
              TextSizeForLabel("Q1", ui::Font::systemFont(17), 100, 273).height + 22);
    ASSERT_TRUE(driver.tapRow(0, 0));
    auto* answer = topAs<FaqAnswerViewController>();
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer->faq().answer, "A1");
    EXPECT_EQ(answer->tableView()->headerTitle(0), "Q1");
    ASSERT_TRUE(driver.back());
    // Coming back from an answer clears the row's selection.
    EXPECT_FALSE(bare->tableView()->indexPathForSelectedRow());

    ASSERT_TRUE(driver.back());
    ASSERT_TRUE(driver.tap("Support"));
    // The same list class, opened from the support menu this time and so with title, header and
    // footer.
    ASSERT_TRUE(driver.tapRow(0, SupportViewController::SupportRow));
    auto* full = topAs<FaqViewController>();
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->title(), "Support");
    EXPECT_EQ(full->tableView()->headerTitle(0), "Frequently Asked Questions");
    const std::string dump = driver.dump();
    EXPECT_NE(dump.find("Label \"Didn\u2019t find your question? Contact support\" link=\"support://\""), std::string::npos)
        << dump;
    // One request for each of the two lists opened, so the second did not reuse the first one's
    // answers.
    EXPECT_EQ(server.requestCount(kFaqPath), 2u);
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    shot("faq_support.png");

    // The language code is escaped into the query.
    bool done = false;
    // Asks the service directly, without a screen. Both callbacks set done, since only the query
    // that was sent matters here and not how the reply is read.
    MNSocialService::sharedService().getFAQsForLanguage(
        "pt-BR&x=1 #", [&](const std::vector<MNFaq>&) { done = true; }, [&](const foundation::Error&) { done = true; });
    driver.settle();
    EXPECT_TRUE(done);
    // Unescaped, the "&" would start a second parameter and the "#" would cut the query off. They
    // become %26 and %23, "=" becomes %3D and the space %20, while the hyphen stays.
    EXPECT_EQ(server.lastRequest(kFaqPath)->query, "language=pt-BR%26x%3D1%20%23");
}

TEST_F(SupportTest, QuestionRepliesAndFailures) {
    openSettings();
    struct Case {
        const char* name;
        const char* body;
        int status;
        bool reachable;
        std::vector<std::string> rows; // question texts shown
        std::string alert;             // message shown; "" for none
    };
    // A failed status and a reply that can't be read as a list share this message, which ends with
    // the configuration's sentence about the status page.
    const std::string serverProblem = "There was a problem communicating with the server.  Please try again.\n\n" +
                                      MNServiceConfiguration::testConfiguration()->statusPageSentence();
    // The outer form decides about the alert. A reply that is not a JSON list is an error, but in
    // a proper list unusable entries are passed over silently, and a question that is no text
    // still makes a row with an empty label.
    const Case cases[] = {
        {"empty list", "[]", 200, true, {}, ""},
        {"two in order", R"([{"faq":{"question":"B"}},{"faq":{"question":"A"}}])", 200, true, {"B", "A"}, ""},
        {"server error", "[]", 500, true, {}, serverProblem},
        {"no network", "[]", 500, false, {}, "No internet connection."},
        {"not JSON", "x", 200, true, {}, serverProblem},
        {"not a list", R"({"faq":{"question":"Q"}})", 200, true, {}, serverProblem},
        {"not objects", "[1,\"a\",null,{\"faq\":2},{\"x\":{}}]", 200, true, {}, ""},
        {"question not a text", R"([{"faq":{"question":5}}])", 200, true, {""}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reply and the network status are both in place before openFaq(), which fetches at
        // once.
        server.serve(kFaqPath, c.body, c.status);
        // The "no network" case also serves status 500, yet expects the message about the
        // connection, so the network status takes precedence over the server's.
        foundation::Reachability::setInternetStatus(c.reachable ? foundation::Reachability::Status::ViaWiFi
                                                                 : foundation::Reachability::Status::NotReachable);
        auto& faq = openFaq(true);
        std::vector<std::string> rows;
        for (int i = 0; i < faq.tableView()->numberOfRows(0); ++i)
            rows.push_back(faq.tableView()->cellForRow({0, i})->textLabel()->text());
        EXPECT_EQ(rows, c.rows);
        auto* alert = ui::AlertBox::current();
        if (c.alert.empty()) {
            EXPECT_EQ(alert, nullptr);
        } else {
            ASSERT_NE(alert, nullptr);
            EXPECT_EQ(alert->title(), "Error");
            EXPECT_EQ(alert->message(), c.alert);
            // Dismissed here so that the alert does not stand over the list or turn up in the next
            // case.
            ASSERT_TRUE(driver.pressAlertButton("OK"));
        }
        ASSERT_TRUE(driver.back());
    }
}

TEST_F(SupportTest, LeavingTheListBeforeTheReplyShowsNothing) {
    testsupport::LocalHttpServer::Reply held;
    held.body = R"([{"faq":{"question":"late"}}])";
    // The server takes the request but keeps its answer back until release().
    held.held = true;
    server.serve(kFaqPath, held);
    openSettings();
    // The reply is held, so settling could not see the request end. This limits how long the
    // driver waits for such work.
    driver.setOutsideWorkWait(0.2);
    std::weak_ptr<ui::ViewController> weak;
    {
        // Created in a block of its own, so that afterwards the application holds the screen and
        // the test has just a weak pointer to it.
        auto screen = std::make_shared<FaqViewController>(ui::TableViewStyle::Grouped, true);
        weak = screen;
        push(screen);
    }
    // Makes sure the request is really under way before the screen is left. Otherwise there might
    // be no late reply to test.
    server.waitForRequests(kFaqPath);
    ASSERT_EQ(server.requestCount(kFaqPath), 1u);
    auto* faq = topAs<FaqViewController>();
    ASSERT_NE(faq, nullptr);
    auto task = faq->fetchFAQTask();
    ASSERT_NE(task, nullptr);
    // The order is the point of the test: leave first, then let the answer go, then give it time
    // to arrive.
    ASSERT_TRUE(driver.back());
    server.release();
    driver.wait(0.5);
    driver.settle();
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
    // The screen is gone, so neither the request nor its callbacks kept it alive.
    EXPECT_TRUE(weak.expired());
}

TEST_F(SupportTest, AnswerScreenMeasuresTheAnswerAndFiltersItsLinks) {
    openSettings();
    // One web link in the first sentence, then six further paragraphs to make the answer long.
    std::string answer = "See https://example.invalid/p for the long story.";
    for (int i = 0; i < 6; ++i)
        answer += "\n\nPredictions follow the cycles you record: the more starts you enter, the closer they come.";
    auto screen = std::make_shared<FaqAnswerViewController>(ui::TableViewStyle::Grouped);
    // The entry is set before the push, so that the table has its heading and answer when it is
    // first laid out.
    screen->setFaq(MNFaq::initWithDictionary({{"question", "Why?"}, {"answer", answer}}));
    push(screen);
    auto table = screen->tableView();
    shot("faq_answer.png");
    EXPECT_EQ(table->headerTitle(0), "Why?");
    // The answer is measured against the table's width less 20 points, and the row adds 21 to the
    // height found.
    const double expected = TextSizeForLabel(answer, ui::Font::systemFont(17), 1000, table->bounds().width - 20).height + 21;
    // Makes sure the text is long enough to tell: an answer measured with the questions' limit of
    // 100 would not match.
    EXPECT_GT(expected, 100);
    EXPECT_EQ(table->rectForRow({0, 0}).height, expected);

    // Taken before the row is tapped, so the checks in the loop also show that a tap on the row
    // itself opens nothing.
    const size_t depth = nav().viewControllers().size();
    ASSERT_TRUE(driver.tap(*table->cellForRow({0, 0})));
    for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "mailto:a@b.invalid"}) {
        // An empty text view will do, since the answer depends on the address alone.
        ui::TextView probe;
        // False also tells the text view not to follow the link by itself, so a refused address
        // leads nowhere.
        EXPECT_FALSE(screen->shouldInteractWithURL(probe, refused));
        driver.settle();
        EXPECT_EQ(nav().viewControllers().size(), depth) << refused;
    }
    // A finger on the answer's web link.
    ui::TextView* answerView = nullptr;
    // The answer's text view is found by type among the cell's subviews. If there were several,
    // the last would be used.
    for (auto& sub : table->cellForRow({0, 0})->contentView().subviews())
        if (auto* text = dynamic_cast<ui::TextView*>(sub.get())) answerView = text;
    ASSERT_NE(answerView, nullptr);
    // The row is high enough for the whole text, so the text view inside it has no need to scroll.
    EXPECT_FALSE(answerView->isScrollEnabled());
    const auto links = answerView->links();
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0].url, "https://example.invalid/p");
    ASSERT_TRUE(driver.tapAt(answerView->convertToWindow(links[0].rect.center())));
    auto* browser = topAs<QVBlogViewController>();
    ASSERT_NE(browser, nullptr);
    EXPECT_EQ(browser->URLString(), "https://example.invalid/p");
    // Opened from an answer, the browser is titled with the address. Opened through
    // openURLByPushing() in the link test, its title is empty.
    EXPECT_EQ(browser->title(), "https://example.invalid/p");
    // The link was shown inside the application and not handed to the system as well.
    EXPECT_TRUE(ui::Application::shared().openedURLs().empty());
}

// ---- Browser ----------------------------------------------------------------------------------

TEST_F(SupportTest, BrowserIndicatorAndLateLoads) {
    openSettings();
    // A page that finishes hides the indicator for good; a failure leaves it.
    struct Case {
        bool fails;
        bool hidden;
    } cases[] = {{false, true}, {true, false}};
    for (const auto& c : cases) {
        auto browser = std::make_shared<QVBlogViewController>();
        browser->setURLString("https://example.invalid/page");
        // Asking for the view builds the web view and its engine, so the fake can be set up before
        // the push starts the load.
        browser->view();
        auto engine = fake(browser->webView());
        // Leaves the load open, so the test can look at the indicator before choosing how it ends.
        engine->finishesLoadsItself = false;
        push(browser);
        ASSERT_EQ(engine->requests.size(), 1u);
        EXPECT_EQ(engine->requests[0].url, "https://example.invalid/page");
        EXPECT_FALSE(browser->progressIndicator()->isHidden());
        if (c.fails) engine->failLoad(foundation::Error::withDescription(web::WebViewErrorDomain, web::WebViewErrorNetwork, "x"));
        else engine->finishLoad();
        driver.settle();
        EXPECT_EQ(browser->progressIndicator()->isHidden(), c.hidden);
        if (!c.fails) {
            // A second page in the same browser, still loading when checked, must not bring the
            // indicator back.
            engine->loadRequest(web::URLRequest("https://example.invalid/next"));
            driver.settle();
            EXPECT_TRUE(browser->progressIndicator()->isHidden());
        }
        ASSERT_TRUE(driver.back());
    }

    // An HTML text: no base address, no scaling, links detected; after the screen left, a late
    // finish reaches nothing.
    auto browser = std::make_shared<QVBlogViewController>();
    browser->setHtmlContentString("<p>guide</p>");
    browser->view();
    // The test keeps its own hold on the engine and on the browser, so both can still be used
    // after the screen is popped.
    auto engine = fake(browser->webView());
    engine->finishesLoadsItself = false;
    push(browser);
    ASSERT_EQ(engine->htmlLoads.size(), 1u);
    EXPECT_EQ(engine->htmlLoads[0].first, "<p>guide</p>");
    EXPECT_TRUE(engine->htmlLoads[0].second.empty());
    EXPECT_FALSE(browser->webView()->scalesPageToFit());
    EXPECT_TRUE(browser->webView()->detectsLinks());
    ASSERT_TRUE(driver.back());
    engine->finishLoad();
    driver.settle();
    // The load did finish, but the indicator is as it was when the screen left: the engine no
    // longer reports to it.
    EXPECT_FALSE(browser->progressIndicator()->isHidden());
}

// ---- Support menu and mails -------------------------------------------------------------------

TEST_F(SupportTest, SupportMenuRowsAndActions) {
    openSettings();
    // Cleared after the launch, so the comparison at the end covers just the events of this menu.
    analytics::AnalyticsClient::first().reset();
    analytics::AnalyticsClient::second().reset();
    ASSERT_TRUE(driver.tap("Support"));
    auto* menu = topAs<SupportViewController>();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "Support");
    auto table = menu->supportTableView();
    std::vector<std::string> rows;
    for (int i = 0; i < table->numberOfRows(0); ++i) rows.push_back(table->cellForRow({0, i})->textLabel()->text());
    // The placeholder site names no one's blog.
    EXPECT_EQ(rows, (std::vector<std::string>{"Support", "Write A Review", "Tell A Friend", "Blog", "About"}));

    ASSERT_TRUE(driver.tapRow(0, SupportViewController::ReviewRow));
    // The review address goes to the system and not to the built-in browser, so it is looked for
    // among the opened addresses.
    ASSERT_EQ(ui::Application::shared().openedURLs().size(), 1u);
    const std::string review = ui::Application::shared().openedURLs()[0];
    EXPECT_TRUE(review.ends_with("action=write-review")) << review;

    ASSERT_TRUE(driver.tapRow(0, SupportViewController::BlogRow));
    auto* blog = topAs<QVBlogViewController>();
    ASSERT_NE(blog, nullptr);
    EXPECT_EQ(blog->title(), "Blog");
    EXPECT_EQ(blog->URLString(), MNServiceConfiguration::testConfiguration()->webSite());
    ASSERT_TRUE(driver.back());

    ASSERT_TRUE(driver.tapRow(0, SupportViewController::AboutRow));
    auto* about = topAs<AboutViewController>();
    ASSERT_NE(about, nullptr);
    EXPECT_EQ(about->title(), "Menolia");
    EXPECT_EQ(about->aboutTextView()->font().pointSize(), 16);
    // The text starts at its top and is not scrolled down when the screen appears.
    EXPECT_EQ(about->aboutTextView()->contentOffset().y, 0);
    ASSERT_TRUE(driver.back());

    ASSERT_TRUE(driver.tapRow(0, SupportViewController::TellAFriendRow));
    sendPresentedMail();
    const auto friendMail = sentMessage();
    EXPECT_EQ(friendMail.subject, "Tell A Friend");
    // The user picks the friend, so the mail is prepared without a recipient.
    EXPECT_TRUE(friendMail.to.empty());
    EXPECT_EQ(friendMail.body, "Check out this application:\n " + MNServiceConfiguration::testConfiguration()->storeURL());
    // Sending leaves an alert that has to be dismissed.
    ASSERT_TRUE(driver.pressAlertButton("OK"));

    // In the order of the taps, not of the rows: "Tell A Friend" was tapped last. Opening the menu
    // itself records nothing, and both clients must receive the same list.
    const std::vector<std::string> events{"view_settings_writereview", "view_settings_blog", "view_settings_about",
                                          "view_settings_tellfriend"};
    EXPECT_EQ(analytics::AnalyticsClient::first().events(), events);
    EXPECT_EQ(analytics::AnalyticsClient::second().events(), events);
}

TEST_F(SupportTest, FeedbackMailFromTheQuestionsFooter) {
    // An empty list is enough, as the footer with its link is there without any questions.
    server.serve(kFaqPath, "[]");
    // These values end up in the mail's last lines. The model identifier is translated to a
    // readable name: "x86_64" appears as "64-bit PC".
    device::Device::current().setModelIdentifier("x86_64");
    device::Device::current().setSystemVersion("12.4");
    device::ApplicationInfo::main().setShortVersion("3.2");
    openSettings();
    // Removed first, so that the check at the end can tell whether sending this mail wrote a date.
    defaults().removeObjectForKey(lastBackupDateKey);

    // Without a mail account the link does nothing.
    mail::ComposeViewController::setCanSendMail(false);
    auto& faq = openFaq(true);
    tapFooterLink(faq);
    driver.settle();
    EXPECT_EQ(nav().presentedViewController(), nullptr);

    mail::ComposeViewController::setCanSendMail(true);
    // The same list and link as before, so only the mail account makes the difference.
    tapFooterLink(faq);
    driver.settle();
    sendPresentedMail();
    const auto message = sentMessage();
    EXPECT_EQ(message.subject, "Menolia Feedback (iOS)");
    EXPECT_EQ(message.to, std::vector<std::string>{MNServiceConfiguration::testConfiguration()->supportMailbox()});
    EXPECT_EQ(message.body, "Feedback here:\n\n\n\n\n\n\n\nDevice: 64-bit PC\niOS: 12.4\nMenolia: 3.2\n");
    ASSERT_NE(ui::AlertBox::current(), nullptr);
    EXPECT_EQ(ui::AlertBox::current()->title(), "Email Successful");
    // Feedback goes through the same mail composer as other mails but must not count as a backup,
    // so the date stays unset.
    EXPECT_TRUE(defaults().objectForKey(lastBackupDateKey).is_null());
    EXPECT_EQ(nav().presentedViewController(), nullptr);
}

TEST_F(SupportTest, TextViewerInsets) {
    openSettings();
    auto viewer = std::make_shared<MNTextViewController>();
    viewer->setContent("Hello\nthere");
    push(viewer);
    EXPECT_EQ(viewer->textView()->text(), "Hello\nthere");
    EXPECT_EQ(viewer->textView()->textContainerInset(), (ui::EdgeInsets{10, 10, 10, 10}));
    // The viewer is for reading only: the text can't be changed in it.
    EXPECT_FALSE(viewer->textView()->isEditable());
}

// ---- Sponsor page -----------------------------------------------------------------------------

TEST_F(SupportTest, SponsorPageBrowsesSharesAndAdvertises) {
    openSettings();
    auto page = std::make_shared<MNCustomAdViewController>();
    page->setUrlString("https://sponsor.invalid/one");
    page->setAdvertiseUrlString("https://sponsor.invalid/advertise");
    page->setTitleImage(ui::Image::named("left_arrow"));
    // Builds the web view early, so that the engine can be told to wait before the first load
    // begins.
    page->view();
    auto engine = fake(page->webView());
    engine->finishesLoadsItself = false;
    // The page gets a navigation controller of its own, whose bar carries its title picture and
    // its buttons.
    auto presented = std::make_shared<ui::NavigationController>(page);
    nav().presentViewController(presented, false);
    driver.settle();

    ASSERT_NE(dynamic_cast<ui::ImageView*>(page->navigationItem().titleView().get()), nullptr);
    ASSERT_EQ(engine->requests.size(), 1u);
    EXPECT_EQ(engine->requests[0].url, "https://sponsor.invalid/one");
    // Whether back, forward and share are enabled, in this order. Read anew at each call, because
    // finished loads change it.
    auto state = [&] {
        return std::vector<bool>{page->prevItem()->isEnabled(), page->nextItem()->isEnabled(),
                                 page->actionItem()->isEnabled()};
    };
    engine->finishLoad();
    driver.settle();
    // After the first page there is no history in either direction, but there is an address to
    // share.
    EXPECT_EQ(state(), (std::vector<bool>{false, false, true}));

    // The advertising label: spinner on, the advertising page loads, a finish stops the spinner.
    ASSERT_TRUE(driver.tap(*page->advertiseLabel()));
    EXPECT_TRUE(page->spinner()->isAnimating());
    ASSERT_EQ(engine->requests.size(), 2u);
    EXPECT_EQ(engine->requests[1].url, "https://sponsor.invalid/advertise");
    engine->finishLoad();
    driver.settle();
    EXPECT_FALSE(page->spinner()->isAnimating());
    // The sponsor's page now lies behind the advertising page, so back is enabled and forward is
    // not.
    EXPECT_EQ(state(), (std::vector<bool>{true, false, true}));

    page->goBack();
    driver.settle();
    // Going back is a load too and has to be finished by hand before the buttons are compared.
    engine->finishLoad();
    driver.settle();
    EXPECT_EQ(engine->url(), "https://sponsor.invalid/one");
    EXPECT_EQ(state(), (std::vector<bool>{false, true, true}));

    // A failure stops the spinner too.
    page->advertise();
    EXPECT_TRUE(page->spinner()->isAnimating());
    engine->failLoad(foundation::Error::withDescription(web::WebViewErrorDomain, web::WebViewErrorNetwork, "down"));
    driver.settle();
    EXPECT_FALSE(page->spinner()->isAnimating());

    shot("sponsor.png");
    page->share();
    driver.settle();
    shot("share_sheet.png");
    auto* sheet = dynamic_cast<ui::ShareSheet*>(page->presentedViewController());
    ASSERT_NE(sheet, nullptr);
    // The sheet offers the address the engine is at now, which need not be the one the page was
    // opened with.
    EXPECT_EQ(sheet->items(), std::vector<std::string>{engine->url()});
    EXPECT_EQ(ui::ShareSheet::sharedItems(), std::vector<std::vector<std::string>>{{engine->url()}});
    // Closes the sheet alone. The sponsor page stays, as the next tap on its "Done" button needs
    // it.
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(page->presentedViewController(), nullptr);

    ASSERT_TRUE(driver.tap("Done"));
    // Closing detaches the page from the engine, which the test still holds, so a late load has no
    // one to report to.
    EXPECT_EQ(engine->delegate(), nullptr);
    EXPECT_EQ(nav().presentedViewController(), nullptr);
}

TEST_F(SupportTest, SponsorPageWithoutAnAddressCannotShare) {
    openSettings();
    auto page = std::make_shared<MNCustomAdViewController>();
    // Without the logo the navigation item has no title view at all.
    page->setHideTitleLogo(true);
    page->view();
    fake(page->webView())->finishesLoadsItself = false;
    nav().presentViewController(std::make_shared<ui::NavigationController>(page), false);
    driver.settle();
    EXPECT_EQ(page->navigationItem().titleView(), nullptr);
    EXPECT_FALSE(page->actionItem()->isEnabled());
    // Called directly, past the disabled button: share() itself must also refuse when there is no
    // address.
    page->share();
    driver.settle();
    EXPECT_EQ(page->presentedViewController(), nullptr);
}

// ---- The maker's addresses --------------------------------------------------------------------

TEST_F(SupportTest, ServicesFileReplacesTheMakersAddresses) {
    const auto preset = MNServiceConfiguration::productionConfiguration();
    // Pointers to the strings inside the configuration, which preset keeps alive through the loop.
    // The top-level domain .invalid is reserved and never resolves, so the preset addresses lead
    // to no real host.
    for (const std::string* address : {&preset->reviewURL(), &preset->storeURL(), &preset->webSite(),
                                       &preset->statusPage(), &preset->supportMailbox()})
        EXPECT_NE(address->find(".invalid"), std::string::npos) << *address;
    EXPECT_TRUE(preset->reviewURL().ends_with("action=write-review"));

    // The second text uses the raw string mark j because it contains a bracket followed by a
    // quote, in "alert(1)", which would end a plain raw string. Its \r\n are JSON escapes and turn
    // into a line break when the file is read.
    struct Case {
        const char* file;
        std::string review, site, mailbox;
    } cases[] = {
        {R"({"reviewURL":"https://r.example/x?action=write-review","webSite":"https://www.maker.example/",
             "supportMailbox":"help@maker.example"})",
         "https://r.example/x?action=write-review", "https://www.maker.example/", "help@maker.example"},
        // Wrong forms keep the preset: plain http to another host, a script, a mailbox that
        // would add a header or a second recipient.
        {R"j({"reviewURL":"http://r.example/x","webSite":"javascript:alert(1)",
             "supportMailbox":"a@b.example\r\nBcc: c@d.example"})j",
         preset->reviewURL(), preset->webSite(), preset->supportMailbox()},
        {R"({"supportMailbox":"a@b.example, c@d.example","webSite":7})", preset->reviewURL(), preset->webSite(),
         preset->supportMailbox()},
    };
    // Each round overwrites the services file and then builds a new configuration, which reads it.
    // Every field is judged by itself, and a wrong type, such as 7 for the site, keeps the preset
    // like a wrong form does.
    for (const auto& c : cases) {
        ASSERT_TRUE(foundation::writeFileAtomically(MNServiceConfiguration::servicesFile(), c.file));
        const auto configuration = MNServiceConfiguration::productionConfiguration();
        EXPECT_EQ(configuration->reviewURL(), c.review) << c.file;
        EXPECT_EQ(configuration->webSite(), c.site) << c.file;
        EXPECT_EQ(configuration->supportMailbox(), c.mailbox) << c.file;
    }
    const std::pair<const char*, const char*> titles[] = {
        {"https://www.maker.example/blog?x=1", "maker.example Blog"},
        {"https://www.menolia.invalid", "Blog"},
        {"https://blog.menolia.INVALID./", "Blog"},
        {"https://menolia.invalid.maker.example", "menolia.invalid.maker.example Blog"},
    };
    for (const auto& [site, title] : titles) {
        MNServiceConfiguration named;
        named.setWebSite(site);
        EXPECT_EQ(named.blogTitle(), title) << site;
    }
}

} // namespace
} // namespace shelltest
