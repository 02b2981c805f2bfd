// The pregnancy articles: the article record, the pages built from the templates, the
// questions list and the home screen's pregnancy view against a loopback content server.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "fertility/MNCMSArticle.h"
#include "fertility/MNPregnancyFaqsTableViewController.h"
#include "fertility/MNPregnancyTodayView.h"
#include "model/MNDataStore.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/UIFunctions.h"
#include "online/MNServiceConfiguration.h"
#include "online/MNWebService.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "platform/web/FakeWebView.h"
#include "views/MNPregnancyResourcesCell.h"
#include "views/QVBlogViewController.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/NetworkFailureAlerts.h"
#include "tests/support/NetworkFailureCases.h"
#include "tests/support/PeriodEvents.h"
#include "tests/support/UITest.h"

namespace {

using nlohmann::json;

// Paths without parameters: the test server keeps the query string apart from the path, and
// queries() compares these for equality with the path of each request.
constexpr const char* kWeek = "/api/v2/pregnancy_week_article.json";
constexpr const char* kDays = "/api/v2/recent_pregnancy_day_articles.json";
constexpr const char* kFaqs = "/api/v2/pregnancy_faqs.json";

// ---- The record and the pages ------------------------------------------------------------------

TEST(PregnancyArticleTest, FieldsFromTheServiceObject) {
    // A numeric id becomes text, while an id given as a string is dropped, and so are a title or
    // image address of another type. A date that does not parse ("yesterday") or is no text (3)
    // leaves no date at all. Unknown keys are ignored, and a reply that is no object gives an
    // empty article instead of an error.
    struct Case {
        const char* object;
        std::string id, title, medium;
        std::optional<foundation::Date> updated;
    } cases[] = {
        {R"({"id":42,"updated_at":"2024-03-01T10:00:00Z","colour":"red"})", "42", "", "",
         testsupport::UTCDate(2024, 3, 1, 10)},
        {R"({"id":7,"title":null,"updated_at":"yesterday","medium_url":"http://x/a.png"})", "7", "", "http://x/a.png",
         std::nullopt},
        {R"({"id":"9","title":5,"medium_url":[1],"updated_at":3})", "", "", "", std::nullopt},
        {R"({"title":"Hello"})", "", "Hello", "", std::nullopt},
        {"[1]", "", "", "", std::nullopt},
        {"null", "", "", "", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto a = MNCMSArticle::initWithDictionary(json::parse(c.object));
        EXPECT_EQ(a.uniqueID, c.id) << c.object;
        EXPECT_EQ(a.title, c.title) << c.object;
        EXPECT_EQ(a.mediumImageURLString, c.medium) << c.object;
        EXPECT_EQ(a.updatedDate, c.updated) << c.object;
    }
}

TEST(PregnancyArticleTest, RepliesReadByShape) {
    // Each reply is read both ways. The list reading wants an array and keeps one article per
    // element, an empty one where the element holds nothing usable, so the five elements give five
    // titles and positions are kept. The single reading wants the cms_article key: with a value of
    // the wrong type it gives an empty article, without the key it gives none.
    struct Case {
        const char* reply;
        std::vector<std::string> titles; // of the list reading
        std::optional<std::string> single;
    } cases[] = {
        {R"({"cms_article":{"title":"W"}})", {}, "W"},
        {R"({"cms_article":{}})", {}, ""},
        {R"({"cms_article":3})", {}, ""},
        {R"({"other":{}})", {}, std::nullopt},
        {R"([{"cms_article":{"title":"A"}},{},3,{"cms_article":"x"},{"cms_article":{"title":"B"}}])",
         {"A", "", "", "", "B"},
         std::nullopt},
        {"null", {}, std::nullopt},
        {"\"text\"", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::string> titles;
        for (const auto& a : MNCMSArticle::listFromReply(json::parse(c.reply))) titles.push_back(a.title);
        EXPECT_EQ(titles, c.titles) << c.reply;
        const auto single = MNCMSArticle::articleFromReply(json::parse(c.reply));
        // An absent article maps to no value and an article without a title to an empty string, so
        // the comparison keeps the two outcomes apart.
        EXPECT_EQ(single ? std::optional<std::string>(single->title) : std::nullopt, c.single) << c.reply;
    }
}

TEST(PregnancyArticleTest, PagesFilledInOnePassWithPlainTextsEscaped) {
    MNCMSArticle faq;
    // Question bodies are plain text, so the line break has to become a break element to show on
    // the page.
    faq.body = "First line\nSecond line";
    const std::string faqTemplate = "<div><% photo %></div><p><% body %></p>";
    MNCMSArticle withPhoto = faq;
    withPhoto.mediumImageURLString = "https://example.org/p.png";
    MNCMSArticle quoted = faq;
    // The image address goes into an attribute in single quotes, so the apostrophe has to be
    // escaped or it would end the attribute early.
    quoted.mediumImageURLString = "http://127.0.0.1:1/a'b.png";
    MNCMSArticle script = faq;
    // An address with the javascript scheme must not become an image source: the photo placeholder
    // is filled with nothing, just as for an article without a photo.
    script.mediumImageURLString = "javascript:alert(1)";
    MNCMSArticle week;
    // The title and the body both contain text that looks like a placeholder. Filling the page in
    // one pass means inserted text is not searched again, so neither is replaced. The title comes
    // out escaped, while the body of a week article is HTML and goes in as it is.
    week.title = "<% body %> & more";
    week.body = "<b>bold</b> <% photo %>";
    MNCMSArticle day;
    // The section comes out in capitals, the title and subtitle are escaped and the body stays
    // HTML. A placeholder that the page does not know, "other" in the template below, is left as
    // written.
    day.section = "day 51";
    day.title = "A <i>";
    day.subtitle = "x\"y";
    day.body = "<p>ok</p>";
    struct Case {
        std::string page, expected;
    } cases[] = {
        {PregnancyFaqArticlePage(faqTemplate, faq),
         "<div></div><p>First line<span class='break'></span>Second line</p>"},
        {PregnancyFaqArticlePage(faqTemplate, withPhoto),
         "<div><img class='photo' src='https://example.org/p.png' /></div><p>First line<span "
         "class='break'></span>Second line</p>"},
        {PregnancyFaqArticlePage("<% photo %>", quoted), "<img class='photo' src='http://127.0.0.1:1/a&#39;b.png' />"},
        {PregnancyFaqArticlePage("<% photo %>|<% body %>", script), "|First line<span class='break'></span>Second line"},
        {PregnancyWeekArticlePage("<h1><% title %></h1><% body %><% photo %>", week),
         "<h1>&lt;% body %&gt; &amp; more</h1><b>bold</b> <% photo %>"},
        {PregnancyDayArticlePage("<% section %>/<% title %>/<% subtitle %>/<% body %>/<% other %>", day),
         "DAY 51/A &lt;i&gt;/x&quot;y/<p>ok</p>/<% other %>"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.page, c.expected);
    // The shipped templates carry every placeholder and style the inserted classes.
    for (const char* name : {"pregnancy_faq_article_template", "pregnancy_week_article_template", "pregnancy_day_article_template"}) {
        const std::string text = PregnancyTemplateResource(name);
        EXPECT_NE(text.find("<% body %>"), std::string::npos) << name;
        EXPECT_NE(text.find(".photo"), std::string::npos) << name;
        EXPECT_NE(text.find(".break"), std::string::npos) << name;
    }
}

// ---- Screens against the loopback server -------------------------------------------------------

class PregnancyScreensTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    // The configuration must point at the loopback server before a screen makes its first request,
    // and the engine factory must be in place before a screen builds a web view, so both are set
    // here and not in the tests.
    PregnancyScreensTest() {
        MNDataStore::resetForTesting();
        RegisterDefaultSettings();
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(server.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        ui::WebView::setEngineFactory([this](ui::Size) {
            auto fake = std::make_shared<web::FakeWebView>();
            // Plays the part of the page's script engine: the height query gets pageHeight and
            // other scripts get an empty string. It reads the member at the time of the call, so
            // it depends on the fixture being alive.
            fake->evaluator = [this](const std::string& script) {
                return script == "document.body.offsetHeight;" ? pageHeight : std::string();
            };
            return fake;
        });
    }
    // The service stops before held replies are let go, so that a late reply finds no running
    // request. The engine factory captures this fixture and has to be removed with it, and the
    // network status is shared by the whole process, so it goes back to WiFi.
    ~PregnancyScreensTest() override {
        MNWebService::sharedService().stop();
        server.release();
        ui::WebView::setEngineFactory(nullptr);
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        MNDataStore::resetForTesting();
    }

    void SetUp() override {
        ASSERT_TRUE(MNDataStore::defaultStore().useAccount(0, false));
        ASSERT_TRUE(MNDataStore::defaultStore().migrateDB());
        // The day the article tests count from. With a due date of 16 October 2024 there are 229
        // days left of 280, so 51 days have passed, which is week 7.
        setToday(2024, 3, 1);
    }

    static void addPeriod(int type, DayKey key) { testsupport::addPeriodEvent(type, key); }
    // Sets the clock to nine in the morning local time, well away from midnight, so the calendar
    // day is the one named.
    static void setToday(int y, int m, int d) { foundation::Clock::setWall(testsupport::LocalDate(y, m, d, 9)); }

    // The condition is never true, so the loop runs for the whole 0.3 limit. That gives an
    // unwanted extra request time to reach the server before a test checks the counts.
    void settleNetwork() {
        waitFor([] { return false; }, 0.3);
        driver.settle();
    }
    // Gives one entry per matching request in the order of the server's list, so a test can
    // compare the parameters and the number of requests at once, and back() is the latest.
    std::vector<std::string> queries(const std::string& path) const {
        std::vector<std::string> out;
        for (const auto& r : server.requests())
            if (r.path == path) out.push_back(r.query);
        return out;
    }

    std::shared_ptr<MNPregnancyTodayView> showToday() {
        auto root = std::make_shared<ui::ViewController>();
        window_ = show(root);
        const ui::Rect b = root->view()->bounds();
        // The view begins 44 below the top and is 93 shorter than the root view, which leaves 49
        // free at the bottom.
        auto view = std::make_shared<MNPregnancyTodayView>(ui::Rect{0, 44, b.width, b.height - 93});
        root->view()->addSubview(view);
        driver.settle();
        return view;
    }

    testsupport::LocalHttpServer server;
    // What the fake page answers to the height script; it is text because script results come back
    // as strings.
    std::string pageHeight = "300";
    std::shared_ptr<ui::Window> window_;
};

TEST_F(PregnancyScreensTest, SummaryCellTexts) {
    addPeriod(Period::Pregnancy, 20241016);
    // The weeks follow from the days left: 1 March leaves 229, and 280 - 229 = 51 days is 7 weeks
    // and 2 days. With 182 left, 98 days have passed, and the second trimester starts at exactly
    // 14 weeks; at 28 weeks it is already the third. With 320 left the result would be -40 days,
    // which is shown as week 0, day 0. After the due date the weeks go on counting: one day late
    // is 281 days, or 40 weeks and 1 day.
    struct Case {
        int y, m, d;
        std::string days, weeks, trimester;
    } cases[] = {
        {2024, 3, 1, "229 Days to Baby (EDD Oct 16)", "7 Weeks, Day 2", "FIRST TRIMESTER"},
        {2024, 4, 16, "183 Days to Baby (EDD Oct 16)", "13 Weeks, Day 6", "FIRST TRIMESTER"},
        {2024, 4, 17, "182 Days to Baby (EDD Oct 16)", "14 Weeks, Day 0", "SECOND TRIMESTER"},
        {2024, 7, 24, "84 Days to Baby (EDD Oct 16)", "28 Weeks, Day 0", "THIRD TRIMESTER"},
        {2024, 10, 15, "1 Day to Baby (EDD Oct 16)", "39 Weeks, Day 6", "THIRD TRIMESTER"},
        {2024, 10, 16, "0 Days to Baby (EDD Oct 16)", "40 Weeks, Day 0", "THIRD TRIMESTER"},
        {2024, 10, 17, "1 Day Late (EDD Oct 16)", "40 Weeks, Day 1", "THIRD TRIMESTER"},
        {2024, 10, 19, "3 Days Late (EDD Oct 16)", "40 Weeks, Day 3", "THIRD TRIMESTER"},
        {2023, 12, 1, "320 Days to Baby (EDD Oct 16)", "0 Weeks, Day 0", "FIRST TRIMESTER"},
        {2024, 1, 17, "273 Days to Baby (EDD Oct 16)", "1 Week, Day 0", "FIRST TRIMESTER"},
        {2024, 1, 20, "270 Days to Baby (EDD Oct 16)", "1 Week, Day 3", "FIRST TRIMESTER"},
    };
    for (const auto& c : cases) {
        setToday(c.y, c.m, c.d);
        // The cell fills its labels from the clock and the store when it is built, so the date has
        // to be set first and each case needs a new cell.
        MNPregnancyInfoCell cell;
        EXPECT_EQ(cell.daysToBabyLabel().text(), c.days) << c.m << "/" << c.d;
        EXPECT_EQ(cell.estimatedWeeksLabel().text(), c.weeks) << c.m << "/" << c.d;
        EXPECT_EQ(cell.trimesterLabel().text(), c.trimester) << c.m << "/" << c.d;
    }
}

// The resources row is a box with its title in the middle, no empty part under it.
TEST_F(PregnancyScreensTest, TheResourcesRowHoldsItsTitleInTheMiddleOfItsBox) {
    addPeriod(Period::Pregnancy, 20241016);
    setToday(2024, 3, 1);
    auto view = showToday();
    // Section 0 is the summary, 1 the week article and 2 the resources row; day articles follow
    // from section 3, so this index holds whether or not there are any.
    auto cell = std::dynamic_pointer_cast<MNPregnancyResourcesCell>(view->tableView()->cellForRow({2, 0}));
    ASSERT_TRUE(cell);
    const ui::Rect box = cell->bounds();
    const ui::Rect title = cell->titleLabel().convert(cell->titleLabel().bounds(), cell.get());
    EXPECT_GT(title.height, 0);
    // The space above the title has to match the space under it to within one point. Both are
    // measured in the cell's own coordinates, hence the conversion above, and the height check
    // before this rules out a label that was not laid out.
    EXPECT_NEAR(title.y - box.y, box.maxY() - title.maxY(), 1.0)
        << "title " << title.y << "+" << title.height << " in a box of " << box.height;
}

TEST_F(PregnancyScreensTest, ArticlesRequestedOncePerDayCountAndAfterFailures) {
    addPeriod(Period::Pregnancy, 20241016);
    server.serve(kWeek, R"({"cms_article":{"id":1,"title":"Week 7","body":"<p>w</p>"}})");
    server.serve(kDays, "[]");
    auto view = showToday();
    view->update();
    ASSERT_TRUE(waitFor([&] { return view->dayArticles().has_value() && view->weekArticle().has_value(); }));
    EXPECT_EQ(queries(kWeek), std::vector<std::string>{"week=7"});
    EXPECT_EQ(queries(kDays), std::vector<std::string>{"until_day=51"});
    EXPECT_EQ(view->tableView()->numberOfSections(), 3); // an empty day reply

    // The day count has not changed since the last fetch, so this update must ask for nothing. The
    // wait comes before the counts because a wrong request would arrive late.
    view->update();
    settleNetwork();
    EXPECT_EQ(server.requestCount(kWeek), 1u);
    EXPECT_EQ(server.requestCount(kDays), 1u);

    // The application's own notification, as the platform posts it.
    foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
    // Going to the background forgets the day count that was fetched. As -1 matches no real day,
    // the next update asks for both replies again.
    EXPECT_EQ(view->currentPregnancyTotalDays(), -1);
    view->update();
    ASSERT_TRUE(waitFor([&] { return server.requestCount(kWeek) == 2 && server.requestCount(kDays) == 2; }));
    settleNetwork();

    // A failed day request is asked again; the week, fetched, is not.
    server.serve(kDays, "[]", 500);
    view->didEnterBackground();
    view->update();
    ASSERT_TRUE(waitFor([&] { return view->failedToFetchPregnancyDayArticles(); }));
    settleNetwork();
    server.serve(kDays, R"([{"cms_article":{"id":2,"title":"Day 51"}},{"cms_article":{"id":3}}])");
    view->update();
    ASSERT_TRUE(waitFor([&] { return view->tableView()->numberOfSections() == 5; }));
    // The week was asked for at the start and after each of the two trips to the background, which
    // makes 3. The days were asked for at the same times and once more after the failure, which
    // makes 4.
    EXPECT_EQ(server.requestCount(kWeek), 3u);
    EXPECT_EQ(server.requestCount(kDays), 4u);
    EXPECT_FALSE(view->failedToFetchPregnancyDayArticles());

    // A week reply without an article collapses its row.
    server.serve(kWeek, R"({"nothing":1})");
    // The day count goes from 51 to 52, which is still week 7. The week is asked for again all the
    // same, because the fetch follows the day count and not the week number.
    setToday(2024, 3, 2);
    view->update();
    ASSERT_TRUE(waitFor([&] { return !view->weekArticle().has_value(); }));
    EXPECT_EQ(queries(kWeek).back(), "week=7");
    EXPECT_EQ(queries(kDays).back(), "until_day=52");
    driver.settle();
    EXPECT_EQ(view->tableView()->rectForRow({1, 0}).height, 0);
}

TEST_F(PregnancyScreensTest, ArticleHeightsMeasuredOncePerRevision) {
    addPeriod(Period::Pregnancy, 20241016);
    server.serve(kWeek, R"({"cms_article":{"id":1,"title":"Week 7","updated_at":"2024-02-01T10:00:00Z"}})");
    server.serve(kDays, R"([{"cms_article":{"id":2,"title":"Day 51"}}])");
    int weekPosts = 0;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver(
        MNPregnancyWeekCellDidUpdateLayout, [&](const foundation::Notification&) { ++weekPosts; });
    auto view = showToday();
    view->update();
    ASSERT_TRUE(waitFor([&] { return view->tableView()->numberOfSections() == 4 && view->weekArticle(); }));
    settleNetwork();
    driver.settle();
    // The page reports a height of 300 and the row is 340, so the cell adds 40 around the page.
    EXPECT_EQ(view->tableView()->rectForRow({1, 0}).height, 340);
    EXPECT_EQ(view->tableView()->rectForRow({3, 0}).height, 340);
    // Measured heights are kept under the article's id as text; "1" is the week article.
    EXPECT_EQ(view->sectionHeights().at("1"), 340);
    EXPECT_EQ(weekPosts, 1); // the second measurement matched the row

    auto weekCell = std::dynamic_pointer_cast<MNPregnancyWeekCell>(view->tableView()->cellForRow({1, 0}));
    ASSERT_NE(weekCell, nullptr);
    auto engine = std::dynamic_pointer_cast<web::FakeWebView>(weekCell->bodyWebView().engine());
    ASSERT_NE(engine, nullptr);
    // Taken once the layout has settled, so the checks below compare with however many loads the
    // first showing needed.
    const size_t loads = engine->htmlLoads.size();
    EXPECT_NE(engine->htmlLoads.back().first.find("<h1>Week 7</h1>"), std::string::npos);

    // The same revision again loads nothing; a newer one reloads.
    auto same = MNCMSArticle::initWithDictionary(json::parse(R"({"id":1,"updated_at":"2024-02-01T10:00:00Z"})"));
    // This article has no title, unlike the one on show. The page is still not loaded again, so
    // the id and the update date alone decide whether it is the same revision.
    weekCell->setArticle(same);
    weekCell->update();
    EXPECT_EQ(engine->htmlLoads.size(), loads);
    auto newer = MNCMSArticle::initWithDictionary(json::parse(R"({"id":1,"updated_at":"2024-02-02T10:00:00Z"})"));
    weekCell->setArticle(newer);
    weekCell->update();
    EXPECT_EQ(engine->htmlLoads.size(), loads + 1);
}

TEST_F(PregnancyScreensTest, TapsReachTheDelegateOnTheMainLoop) {
    addPeriod(Period::Pregnancy, 20241016);
    server.serve(kWeek, "{}");
    server.serve(kDays, "[]");
    struct Recorder : MNPregnancyTodayViewDelegate {
        std::vector<std::string> taps;
        void pregnancyTodayViewDidSelectPregnancyInfo(MNPregnancyTodayView&) override { taps.push_back("info"); }
        void pregnancyTodayViewDidSelectPregnancyResourceCenter(MNPregnancyTodayView&) override { taps.push_back("resources"); }
    } recorder;
    auto view = showToday();
    view->setDelegate(&recorder);
    view->update();
    settleNetwork();
    for (int section : {0, 1, 2}) {
        const size_t before = recorder.taps.size();
        // The delegate is told from the main loop and not during the tap, so the record must not
        // grow until runLoop(). By then the row must also have lost its selection.
        view->tableView()->userSelectRow({section, 0});
        EXPECT_EQ(recorder.taps.size(), before) << section; // nothing before the loop runs
        runLoop();
        EXPECT_FALSE(view->tableView()->indexPathForSelectedRow());
    }
    // Three rows were tapped but two are reported: the week row in section 1 has no delegate call.
    EXPECT_EQ(recorder.taps, (std::vector<std::string>{"info", "resources"}));
}

// ---- The questions list ------------------------------------------------------------------------

class PregnancyFaqsTest : public PregnancyScreensTest {
protected:
    // Each call builds a new screen and so starts a new request. The returned reference belongs to
    // faqs_, which the next call replaces, so it must not be used after that.
    MNPregnancyFaqsTableViewController& showFaqs() {
        faqs_ = std::make_shared<MNPregnancyFaqsTableViewController>();
        nav_ = std::make_shared<ui::NavigationController>(faqs_);
        window_ = show(nav_);
        driver.settle();
        return *faqs_;
    }
    std::shared_ptr<MNPregnancyFaqsTableViewController> faqs_;
    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(PregnancyFaqsTest, RowsInReplyOrderOpenTheirPage) {
    server.serve(kFaqs, R"([{"cms_article":{"id":1,"title":"Short","body":"a\nb"}},
        {"cms_article":{"id":2,"title":"A much longer question about what to eat and drink in the first weeks of a pregnancy"}}])");
    auto& screen = showFaqs();
    ASSERT_TRUE(waitFor([&] { return screen.faqArray() && screen.faqArray()->size() == 2; }));
    driver.settle();
    EXPECT_EQ(screen.title(), "Resource Center");
    auto table = screen.tableView();
    for (int row = 0; row < 2; ++row) {
        const std::string title = (*screen.faqArray())[static_cast<size_t>(row)].title;
        EXPECT_EQ(table->cellForRow({0, row})->textLabel()->text(), title);
        // The expected height is measured from the title wrapped at the view's width less 50, plus
        // 25 for the row, so a title that needs several lines gives a taller row.
        EXPECT_EQ(table->rectForRow({0, row}).height,
                  TextSizeForLabel(title, ui::Font::systemFont(17), 100, screen.view()->bounds().width - 50).height + 25);
    }
    EXPECT_GT(table->rectForRow({0, 1}).height, table->rectForRow({0, 0}).height);
    ASSERT_TRUE(driver.tapRow(0, 0));
    auto* page = dynamic_cast<QVBlogViewController*>(nav_->topViewController());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->title(), "Short");
    ASSERT_TRUE(page->htmlContentString());
    // The line break of the body arrives as a break element, so the page shown was built through
    // the template and is not the raw body.
    EXPECT_NE(page->htmlContentString()->find("a<span class='break'></span>b"), std::string::npos);
}

TEST_F(PregnancyFaqsTest, OddRepliesAndFailures) {
    server.serve(kFaqs, R"({"cms_article":{}})");
    auto& screen = showFaqs();
    // The list has no value until a reply has been read. An object in place of the expected array
    // then gives a list that is present but empty, which tells a finished reply from one still on
    // its way.
    ASSERT_TRUE(waitFor([&] { return screen.faqArray().has_value(); }));
    EXPECT_TRUE(screen.faqArray()->empty());

    server.serve(kFaqs, "[]", 500);
    // The failure cases are shared, so opening the screen is handed over as a callback: showFaqs()
    // gives a new screen, and with it a new request, whenever the helper calls it.
    testsupport::expectNetworkFailureAlerts(
        driver, [this](const std::function<bool()>& done) { return waitFor(done); }, [&] { showFaqs(); });
}

TEST_F(PregnancyFaqsTest, HomeWhileLoadingCancels) {
    // The reply is kept back until release(), so the request is still running when Home is tapped.
    // Its status is 500 so that a reply which was handled after all would show up as an alert.
    testsupport::LocalHttpServer::Reply held;
    held.status = 500;
    held.held = true;
    server.serve(kFaqs, held);
    // The held request does not finish while the driver settles, so the wait for outside work is
    // cut to 0.2.
    driver.setOutsideWorkWait(0.2);
    auto presenter = std::make_shared<ui::ViewController>();
    window_ = show(presenter);
    faqs_ = std::make_shared<MNPregnancyFaqsTableViewController>();
    presenter->presentViewController(std::make_shared<ui::NavigationController>(faqs_), false);
    driver.settle();
    ASSERT_TRUE(waitFor([&] { return server.requestCount(kFaqs) == 1; }));
    ASSERT_NE(faqs_->fetchTask(), nullptr);
    ASSERT_TRUE(driver.tap("Home"));
    // The task has to be gone at once, while the server still holds its reply.
    EXPECT_EQ(faqs_->fetchTask(), nullptr);
    // The failure is sent only now, after the cancel. The loop gets time to receive it before the
    // check that no alert came up.
    server.release();
    settleNetwork();
    EXPECT_EQ(ui::AlertBox::current(), nullptr);
}

} // namespace
