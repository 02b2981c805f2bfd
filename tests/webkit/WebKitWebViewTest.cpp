// Pages on the real engine. Each test starts the engine's processes (about 2 s), so the cases
// are few and each walks a whole path. They need a display: scripts/test runs them under Xvfb.
#include <chrono>
#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "online/MNWebService.h"
#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Application.h"
#include "platform/ui/Screen.h"
#include "platform/ui/WebView.h"
#include "platform/web/WebKitWebView.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"
#include "tests/webkit/PageWait.h"

namespace fs = std::filesystem;

namespace {

// What the page told its delegate and handlers, in order.
struct PageLog : web::WebViewDelegate, web::ScriptMessageHandler {
    std::vector<std::string> events;
    std::vector<web::ScriptMessage> messages;
    std::vector<web::NavigationAction> asked;
    std::vector<foundation::Error> failures;

    web::NavigationPolicy decidePolicyForNavigation(web::WebView&, const web::NavigationAction& action) override {
        asked.push_back(action);
        return action.request.url.find("forbidden") != std::string::npos ? web::NavigationPolicy::Cancel
                                                                          : web::NavigationPolicy::Allow;
    }
    void webViewDidStartLoad(web::WebView&) override { events.push_back("start"); }
    void webViewDidFinishLoad(web::WebView& view) override { events.push_back("finish " + view.title()); }
    void webViewDidFailLoad(web::WebView&, const foundation::Error& error) override {
        events.push_back("fail");
        failures.push_back(error);
    }
    void webViewDidChangeTitle(web::WebView& view) override { events.push_back("title " + view.title()); }
    void didReceiveScriptMessage(web::WebView&, const web::ScriptMessage& message) override { messages.push_back(message); }
};

void writeFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}

class WebKitWebViewTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    void SetUp() override {
        ui::WebView::setEngineFactory(nullptr);
        log = std::make_shared<PageLog>();
        auto screen = std::make_shared<ui::ViewController>();
        webView = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 647});
        screen->view()->addSubview(webView);
        window = show(screen);
        webView->setDelegate(log);
        webView->addScriptMessageHandler("bridge", log);
    }

    // Asks the page and waits for its answer.
    nlohmann::json evaluate(const std::string& script) {
        nlohmann::json result;
        bool done = false;
        webView->evaluateJavaScript(script, [&](const nlohmann::json& value, const std::optional<foundation::Error>& error) {
            EXPECT_FALSE(error) << script << ": " << (error ? error->localizedDescription() : "");
            result = value;
            done = true;
        });
        driver.runLoop();
        EXPECT_TRUE(done) << script;
        return result;
    }

    bool waitFor(const std::function<bool()>& condition) { return testsupport::waitForPage(driver, condition); }

    std::shared_ptr<PageLog> log;
    std::shared_ptr<ui::WebView> webView;
    std::shared_ptr<ui::Window> window;
};

TEST_F(WebKitWebViewTest, PageOnScreenAnswersScriptsPostsMessagesAndFollowsHistory) {
    fs::path site = folder_.path() / "site";
    writeFile(site / "second.html", "<html><head><title>Second</title></head><body><p><a id=\"third\" href=\"third.html\">"
                                    "Third page</a></p><div style=\"height:2000px\"></div></body></html>");
    writeFile(site / "third.html", "<html><head><title>Third</title></head><body><p>Third page</p></body></html>");
    std::string html = R"(<html><head><title>First page</title></head>
<body style="margin:0; font: 28px sans-serif; background: white">
<h1 style="margin:0; height:60px">Hello from the page</h1>
<p><a id="next" href="second.html">Next page</a></p>
<p><a id="away" href="https://forbidden.example/">Away</a></p>
<div style="height:900px">Tall block</div>
<script>webkit.messageHandlers.bridge.postMessage({ready: true, count: 2});</script>
</body></html>)";
    webView->loadHTMLString(html, site);
    driver.runLoop();

    // Load events, the title notice and the page's message, all without a sleep.
    ASSERT_FALSE(log->events.empty());
    EXPECT_EQ(log->events.front(), "start");
    EXPECT_NE(std::find(log->events.begin(), log->events.end(), "title First page"), log->events.end());
    EXPECT_NE(std::find(log->events.begin(), log->events.end(), "finish First page"), log->events.end());
    ASSERT_EQ(log->messages.size(), 1u);
    EXPECT_EQ(log->messages[0].name, "bridge");
    EXPECT_EQ(log->messages[0].body, (nlohmann::json{{"ready", true}, {"count", 2}}));
    EXPECT_FALSE(webView->isLoading());

    // Scripts answer as JSON; the viewport is the element's frame.
    EXPECT_EQ(evaluate("document.title"), "First page");
    nlohmann::json height = evaluate("document.body.offsetHeight");
    ASSERT_TRUE(height.is_number());
    EXPECT_GT(height.get<double>(), 900);
    EXPECT_EQ(evaluate("[window.innerWidth, window.innerHeight]"), (nlohmann::json{375, 647}));
    EXPECT_GE(webView->contentHeight(), height.get<double>());
    EXPECT_EQ(webView->engine()->evaluate("1 + 1"), "2");
    bool failed = false;
    webView->evaluateJavaScript("throw new Error('broken')", [&](const nlohmann::json&, const std::optional<foundation::Error>& error) {
        failed = error && error->code == web::WebViewErrorJavaScript;
    });
    driver.runLoop();
    EXPECT_TRUE(failed);

    // The screen's picture shows the page.
    fs::path shot = folder_.path() / "webview.png";
    if (const char* shots = std::getenv("MENOLIA_SHOTS")) shot = fs::path(shots) / "webview.png";
    ASSERT_TRUE(driver.snapshot(shot));
    auto picture = gfx::renderScreen();
    ASSERT_TRUE(picture);
    int dark = 0;
    for (int y = 0; y < 100 * picture->scale(); y += 2)
        for (int x = 0; x < 300 * picture->scale(); x += 2)
            if (picture->pixelAt(x, static_cast<int>(20 * picture->scale()) + y).red < 0.3) ++dark;
    EXPECT_GT(dark, 50) << "the heading's text is not in the picture";

    // A navigation the delegate refuses does not happen.
    log->events.clear();
    evaluate("document.getElementById('away').click()");
    driver.runLoop();
    ASSERT_FALSE(log->asked.empty());
    EXPECT_EQ(log->asked.back().request.url, "https://forbidden.example/");
    EXPECT_EQ(log->asked.back().type, web::NavigationType::LinkActivated);
    EXPECT_EQ(webView->url(), web::fileURLForPath(site / ""));
    EXPECT_TRUE(log->events.empty());

    // A tap on the link (a finger on the element) opens the next page; back returns.
    nlohmann::json box = evaluate("(function(r){return [r.x + r.width / 2, r.y + r.height / 2]})"
                                  "(document.getElementById('next').getBoundingClientRect())");
    ASSERT_TRUE(box.is_array());
    ui::Point inWindow = webView->convertToWindow({box[0].get<double>(), box[1].get<double>()});
    ASSERT_TRUE(driver.tapAt(inWindow));
    EXPECT_EQ(webView->url(), web::fileURLForPath(site / "second.html"));
    EXPECT_EQ(webView->title(), "Second");
    EXPECT_EQ(log->asked.back().type, web::NavigationType::LinkActivated);
    // (The engine lets the page of an HTML text give way to the next one: no history yet.)
    evaluate("document.getElementById('third').click()");
    driver.runLoop();
    EXPECT_EQ(webView->title(), "Third");
    ASSERT_TRUE(webView->canGoBack());
    webView->goBack();
    driver.runLoop();
    EXPECT_EQ(webView->title(), "Second");
    EXPECT_EQ(webView->url(), web::fileURLForPath(site / "second.html"));
    EXPECT_TRUE(webView->canGoForward());
    EXPECT_EQ(log->events.back(), "finish Second");

    // A drag scrolls the page.
    auto& app = ui::Application::shared();
    app.sendTouch(ui::TouchPhase::Began, {150, 400});
    app.sendTouch(ui::TouchPhase::Moved, {150, 350});
    app.sendTouch(ui::TouchPhase::Moved, {150, 300});
    app.sendTouch(ui::TouchPhase::Ended, {150, 300});
    driver.runLoop();
    EXPECT_EQ(evaluate("window.scrollY"), 100);
    EXPECT_EQ(webView->engine()->scrollOffset().second, 100);
}

TEST_F(WebKitWebViewTest, PagesAreDrawnAtTheScreensScaleAndLaidOutInPoints) {
    // A black square 20 points wide, 100 points from the left and 40 from the top.
    webView->loadHTMLString("<html><body style=\"margin:0; background:white\"><div style=\"position:absolute; left:100px;"
                            " top:40px; width:20px; height:20px; background:black\"></div></body></html>",
                            folder_.path());
    driver.runLoop();
    const double scales[] = {2, 3, 1};
    for (double scale : scales) {
        SCOPED_TRACE("scale " + std::to_string(scale));
        ui::Screen::setScale(scale);
        auto screen = gfx::renderScreen();
        driver.runLoop();
        auto picture = webView->engine()->takeSnapshot();
        ASSERT_TRUE(picture);
        EXPECT_EQ(picture->scale(), scale);
        EXPECT_EQ(picture->pixelWidth(), static_cast<int>(375 * scale));
        EXPECT_EQ(picture->pixelHeight(), static_cast<int>(647 * scale));
        EXPECT_EQ(evaluate("[window.innerWidth, window.innerHeight]"), (nlohmann::json{375, 647})) << "laid out in points";
        // The square where the points say, edge to edge in the page's picture and on screen.
        auto dark = [&](const gfx::Image& image, double x, double y) {
            return image.pixelAt(static_cast<int>(x * scale), static_cast<int>(y * scale)).red < 0.1;
        };
        EXPECT_TRUE(dark(*picture, 100.2, 40.2));
        EXPECT_TRUE(dark(*picture, 119.8, 59.8));
        EXPECT_FALSE(dark(*picture, 99.7, 50));
        EXPECT_FALSE(dark(*picture, 120.2, 50));
        screen = gfx::renderScreen();
        const ui::Point origin = webView->convertToWindow({0, 0});
        EXPECT_TRUE(dark(*screen, origin.x + 100.2, origin.y + 40.2));
        EXPECT_FALSE(dark(*screen, origin.x + 99.7, origin.y + 50));
    }
}

TEST_F(WebKitWebViewTest, CookiesAreSharedWithTheWebServiceAndSurviveARestart) {
    testsupport::LocalHttpServer server;
    testsupport::LocalHttpServer::Reply login;
    login.body = R"({"ok": true})";
    login.headers = {{"Set-Cookie", "session=fromService; Max-Age=3600; Path=/"}};
    server.serve("/login", login);
    server.serve("/page", "<html><body><script>document.cookie = 'fromPage=yes; max-age=3600; path=/';"
                          "webkit.messageHandlers.bridge.postMessage(document.cookie);</script></body></html>",
                 200, "text/html");
    server.serve("/api", R"({"ok": true})");
    auto& service = MNWebService::sharedService();
    auto& store = cookies::CookieStorage::shared();
    auto has = [&](const std::string& name) {
        auto all = store.cookies();
        return std::any_of(all.begin(), all.end(), [&](const cookies::Cookie& c) { return c.name == name; });
    };

    bool replied = false;
    service.getWithURL(server.baseURL() + "login", [&](const nlohmann::json&) { replied = true; },
                       [&](const foundation::Error& e) { ADD_FAILURE() << e.localizedDescription(); replied = true; });
    ASSERT_TRUE(waitFor([&] { return replied; }));
    EXPECT_TRUE(has("session"));

    // The page is sent the service's cookie, and the one it sets goes to the store.
    webView->loadRequest(web::URLRequest(server.baseURL() + "page"));
    driver.runLoop();
    EXPECT_EQ(server.cookieHeader("/page"), "session=fromService");
    ASSERT_EQ(log->messages.size(), 1u);
    EXPECT_NE(log->messages[0].body.get<std::string>().find("fromPage=yes"), std::string::npos);
    ASSERT_TRUE(waitFor([&] { return has("fromPage"); }));

    replied = false;
    service.getWithURL(server.baseURL() + "api", [&](const nlohmann::json&) { replied = true; },
                       [&](const foundation::Error& e) { ADD_FAILURE() << e.localizedDescription(); replied = true; });
    ASSERT_TRUE(waitFor([&] { return replied; }));
    std::string sent = server.cookieHeader("/api");
    EXPECT_NE(sent.find("session=fromService"), std::string::npos) << sent;
    EXPECT_NE(sent.find("fromPage=yes"), std::string::npos) << sent;

    // A restart reads both from the cookie file.
    store.reset();
    EXPECT_TRUE(has("session"));
    EXPECT_TRUE(has("fromPage"));
    auto text = foundation::readFile(cookies::CookieStorage::cookieFile());
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("fromService"), std::string::npos);
    EXPECT_NE(text->find("fromPage"), std::string::npos);
    replied = false;
    service.getWithURL(server.baseURL() + "api", [&](const nlohmann::json&) { replied = true; },
                       [&](const foundation::Error& e) { ADD_FAILURE() << e.localizedDescription(); replied = true; });
    ASSERT_TRUE(waitFor([&] { return replied; }));
    sent = server.cookieHeader("/api");
    EXPECT_NE(sent.find("session=fromService"), std::string::npos) << sent;
    EXPECT_NE(sent.find("fromPage=yes"), std::string::npos) << sent;
}

// Views made from one configuration: a handler added to it later reaches both; a view with a
// private cookie store neither sends the session nor gives its cookies to the shared store.
TEST_F(WebKitWebViewTest, ConfigurationSharesHandlersAndKeepsAPrivateStoreApart) {
    testsupport::CommunitySite site;
    site.addPage("visit.php", "Visit",
                 "<script>document.cookie = 'community_site_visit=private; max-age=3600; path=/';</script>");
    auto& store = cookies::CookieStorage::shared();
    store.setCookie(site.sessionCookie());
    auto has = [&](const std::string& name) {
        auto all = store.cookies();
        return std::any_of(all.begin(), all.end(), [&](const cookies::Cookie& c) { return c.name == name; });
    };

    auto shared = std::make_shared<web::WebViewConfiguration>();
    auto isolated = std::make_shared<web::WebViewConfiguration>();
    isolated->cookieStore = web::WebViewConfiguration::CookieStore::Private;
    auto screen = std::make_shared<ui::ViewController>();
    std::vector<std::shared_ptr<ui::WebView>> views;
    for (auto& configuration : {shared, shared, isolated}) {
        auto view = std::make_shared<ui::WebView>(ui::Rect{0, 0, 375, 300});
        view->setConfiguration(configuration);
        screen->view()->addSubview(view);
        views.push_back(view);
    }
    auto own = show(screen);
    auto load = [&](ui::WebView& view, const std::string& path) {
        view.loadRequest(web::URLRequest(site.url(path)));
        driver.runLoop();
        auto request = site.lastRequest("/" + path);
        EXPECT_TRUE(request) << path;
        return request ? request->cookie : std::string("(no request)");
    };

    // The private view: no session sent; what the page sets stays with it.
    EXPECT_EQ(load(*views[2], "following.php"), "");
    load(*views[2], "visit.php");
    EXPECT_EQ(load(*views[2], "chats.php"), "community_site_visit=private");
    driver.runLoop();
    EXPECT_FALSE(has("community_site_visit"));
    EXPECT_TRUE(has(testsupport::CommunitySite::kSessionCookieName));

    // The shared views send the session; a handler added to their configuration after they
    // loaded their pages hears both.
    for (int i : {0, 1}) {
        std::string sent = load(*views[i], "following.php");
        EXPECT_NE(sent.find(std::string(testsupport::CommunitySite::kSessionCookieName) + "=signed-in"), std::string::npos) << sent;
        EXPECT_EQ(sent.find("community_site_visit"), std::string::npos) << sent;
    }
    struct Sender : web::ScriptMessageHandler {
        std::vector<std::pair<web::WebView*, nlohmann::json>> heard;
        void didReceiveScriptMessage(web::WebView& view, const web::ScriptMessage& message) override {
            heard.emplace_back(&view, message.body);
        }
    };
    auto common = std::make_shared<Sender>();
    shared->addScriptMessageHandler("common", common);
    for (int i : {0, 1}) {
        views[i]->evaluateJavaScript("webkit.messageHandlers.common.postMessage({from: " + std::to_string(i) + "})", nullptr);
        driver.runLoop();
    }
    ASSERT_EQ(common->heard.size(), 2u);
    EXPECT_EQ(common->heard[0], std::make_pair(views[0]->engine().get(), nlohmann::json{{"from", 0}}));
    EXPECT_EQ(common->heard[1], std::make_pair(views[1]->engine().get(), nlohmann::json{{"from", 1}}));
    // The other configuration's view has no such handler.
    bool refused = false;
    views[2]->evaluateJavaScript("webkit.messageHandlers.common.postMessage(2)",
                                 [&](const nlohmann::json&, const std::optional<foundation::Error>& error) { refused = error.has_value(); });
    driver.runLoop();
    EXPECT_TRUE(refused);
    EXPECT_EQ(common->heard.size(), 2u);
}

// The engine asks about a frame's navigation as about the page's; the view tells them apart.
// The page's own are our load, its redirects and the links, forms and scripts the user's clicks
// run in the page itself; whatever else a shown page or its frames start is a frame's (a script,
// a refresh, an object or embed), and a frame element loading its address is no one's following.
// Every navigation after the page's own load goes to a "forbidden"
// address, which the delegate refuses, so the page and its frames stay as they are.
TEST_F(WebKitWebViewTest, TellsAFramesNavigationsFromThePages) {
    testsupport::LocalHttpServer elsewhere;
    elsewhere.serve("/frame.html", "<html><body><p>Elsewhere</p></body></html>", 200, "text/html");
    testsupport::CommunitySite site;
    site.addPage("inner.php", "Inner",
                 "<a id=\"next\" href=\"chats.php?forbidden-next\">Next</a>"
                 " <a id=\"up\" href=\"chats.php?forbidden-up\" target=\"_top\">Up</a>"
                 " <form id=\"ask\" action=\"chats.php\"><input name=\"forbidden\" value=\"form\"></form>"
                 " <button id=\"assign\" onclick=\"location.assign('chats.php?forbidden-assign')\">Assign</button>");
    site.addPage("framed.php", "Framed",
                 "<iframe name=\"side\" src=\"inner.php\"></iframe>"
                 "<iframe src=\"" + elsewhere.baseURL() + "frame.html\"></iframe>"
                 "<iframe src=\"away.php\"></iframe>"
                 "<a id=\"aside\" href=\"following.php?forbidden-aside\" target=\"side\">Aside</a>"
                 " <a id=\"on\" href=\"following.php?forbidden-on\">On</a>"
                 " <button id=\"go\" onclick=\"location.href = 'chats.php?forbidden-go'\">Go</button>");
    webView->loadRequest(web::URLRequest(site.url("framed.php")));
    driver.runLoop();
    ASSERT_EQ(webView->title(), "Framed");
    ASSERT_EQ(evaluate("frames[0].document.title"), "Inner");

    auto asked = [&](const std::string& url) -> std::optional<web::NavigationAction> {
        for (auto& action : log->asked)
            if (action.request.url == url) return action;
        return std::nullopt;
    };
    // While the page loads: its own load, then its frames' first loads and a frame's redirect.
    const struct {
        std::string url;
        bool mainFrame, redirect;
    } loading[] = {
        {site.url("framed.php"), true, false},
        {site.url("inner.php"), false, false},
        {elsewhere.baseURL() + "frame.html", false, false},
        {site.url("away.php"), false, false},
        {testsupport::CommunitySite::kOtherOrigin, false, true},
    };
    for (const auto& c : loading) {
        auto action = asked(c.url);
        ASSERT_TRUE(action) << c.url;
        EXPECT_EQ(action->mainFrame, c.mainFrame) << c.url;
        EXPECT_EQ(action->redirect, c.redirect) << c.url;
    }

    // Then what the page and its frames start.
    const struct {
        std::string name, script, url;
        bool mainFrame;
        bool followed; // the person followed it (not the page, nor a frame element loading its address)
    } started[] = {
        {"a link of the page", "document.getElementById('on').click()", "following.php?forbidden-on", true, true},
        // By itself: from an event no person caused (an app's evaluation counts as a person's).
        {"a script of the page", "var i = new Image(); i.onerror = function () { location.href = 'chats.php?forbidden-script'; };"
         " i.src = 'data:,';", "chats.php?forbidden-script", false, false},
        {"a script the person's click runs", "location.href = 'chats.php?forbidden-clicked'", "chats.php?forbidden-clicked", true, true},
        {"an object the page adds", "document.body.insertAdjacentHTML('beforeend', '<object type=\"text/html\"'"
         " + ' data=\"chats.php?forbidden-object\"></object>')", "chats.php?forbidden-object", false, false},
        {"a link of the page into a frame", "document.getElementById('aside').click()", "following.php?forbidden-aside", false, true},
        {"a frame's address changed", "document.querySelector('iframe').src = 'chats.php?forbidden-src'",
         "chats.php?forbidden-src", false, false},
        {"a link in a frame", "frames[0].document.getElementById('next').click()", "chats.php?forbidden-next", false, true},
        {"a form in a frame", "frames[0].document.getElementById('ask').requestSubmit()", "chats.php?forbidden=form", false, true},
        {"a link in a frame to the top", "frames[0].document.getElementById('up').click()", "chats.php?forbidden-up", true, true},
        // A script run by a click goes with the window clicked: a frame's sends the frame on.
        {"a script a click in a frame runs", "frames[0].document.getElementById('assign').click()", "chats.php?forbidden-assign", false, true},
        {"a script a click in the page runs after one in a frame", "document.getElementById('go').click()", "chats.php?forbidden-go", true, true},
    };
    for (const auto& c : started) {
        SCOPED_TRACE(c.name);
        log->asked.clear();
        evaluate(c.script);
        driver.runLoop();
        auto action = asked(site.url(c.url));
        ASSERT_TRUE(action);
        EXPECT_EQ(action->mainFrame, c.mainFrame);
        EXPECT_EQ(action->startedByPage, !c.followed);
        EXPECT_EQ(webView->url(), site.url("framed.php"));
    }
}

TEST_F(WebKitWebViewTest, FilePagesReachOnlyTheirBaseFolder) {
    fs::path base = folder_.path() / "pages";
    fs::path outside = folder_.path() / "private";
    writeFile(outside / "secret.html", "<html><head><title>Secret</title></head><body>secret</body></html>");
    writeFile(outside / "secret.js", "webkit.messageHandlers.bridge.postMessage('secret script ran');");
    writeFile(base / "inside.js", "webkit.messageHandlers.bridge.postMessage('inside script ran');");
    std::string html = "<html><head><title>Base</title></head><body>"
                       "<script src=\"inside.js\"></script>"
                       "<script src=\"" + web::fileURLForPath(outside / "secret.js") + "\"></script>"
                       "<a id=\"up\" href=\"../private/secret.html\">Up</a></body></html>";
    writeFile(base / "page.html", html);
    webView->loadRequest(web::URLRequest(web::fileURLForPath(base / "page.html")));
    driver.runLoop();
    ASSERT_EQ(log->events.back(), "finish Base");
    ASSERT_EQ(log->messages.size(), 1u);
    EXPECT_EQ(log->messages[0].body, "inside script ran");

    // A page outside the base folder, by a link or by its file address, is refused.
    for (const std::string& script : std::vector<std::string>{"document.getElementById('up').click()",
                                                              "location.href = '" + web::fileURLForPath(outside / "secret.html") + "'"}) {
        log->failures.clear();
        evaluate(script);
        // A script's address change is scheduled after the script returns.
        waitFor([&] { return !log->failures.empty(); });
        ASSERT_EQ(log->failures.size(), 1u) << script;
        EXPECT_EQ(log->failures[0].domain, web::WebViewErrorDomain);
        EXPECT_EQ(log->failures[0].code, web::WebViewErrorFileNotAllowed);
        EXPECT_EQ(webView->title(), "Base");
        EXPECT_FALSE(webView->isLoading());
    }
    EXPECT_EQ(log->messages.size(), 1u);
}

TEST_F(WebKitWebViewTest, RequestThatOutlastsItsTimeOutFails) {
    testsupport::CommunitySite site;
    web::URLRequest request(site.url("slow.php"));
    request.timeoutInterval = 0.5;
    webView->loadRequest(request);
    // The time passes while the server still works: the loop waits for the engine otherwise.
    foundation::Clock::advance(1);
    ASSERT_TRUE(waitFor([&] { return !log->failures.empty(); }));
    EXPECT_EQ(log->failures[0].code, web::WebViewErrorTimedOut);
    EXPECT_FALSE(webView->isLoading());
    // Nothing more of that load: whatever the engine still had of it comes before the end of
    // the next load.
    webView->loadHTMLString("<html><head><title>After</title></head><body></body></html>", folder_.path());
    driver.runLoop();
    EXPECT_NE(std::find(log->events.begin(), log->events.end(), "finish After"), log->events.end());
    EXPECT_EQ(log->failures.size(), 1u);
    EXPECT_EQ(std::count(log->events.begin(), log->events.end(), "fail"), 1);
}


// A load of the page's own that its delegate refuses: nothing loads, the page shown stays, and
// nothing of the page is under way any more.
TEST_F(WebKitWebViewTest, AnOwnLoadItsDelegateRefusesLeavesThePageQuiet) {
    // (The first page's process may start slowly on a busy machine: waited for as usual.)
    webView->loadHTMLString("<html><head><title>Shown</title></head><body></body></html>", folder_.path());
    driver.runLoop();
    ASSERT_EQ(webView->title(), "Shown");
    // A page under way for good is not waited for long.
    struct ShortWaits {
        foundation::RunLoop& loop = foundation::RunLoop::main();
        const double limit = loop.externalWaitLimit(), ceiling = loop.externalWaitCeiling();
        ShortWaits() { loop.setExternalWaitLimits(2, 20); }
        ~ShortWaits() { loop.setExternalWaitLimits(limit, ceiling); }
    } shortWaits;
    const fs::path refused = folder_.path() / "forbidden";
    writeFile(refused / "index.html", "<html><head><title>Refused</title></head><body></body></html>");
    const struct {
        const char* name;
        std::function<void()> load;
    } cases[] = {
        {"a file", [&] { webView->loadRequest(web::URLRequest(web::fileURLForPath(refused / "index.html"))); }},
        {"a text", [&] { webView->loadHTMLString("<html><head><title>Refused</title></head></html>", refused); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        log->asked.clear();
        c.load();
        EXPECT_TRUE(waitFor([&] { return !log->asked.empty() && !webView->isLoading() && !web::WebKitWebView::hasPendingWork(); }))
            << "the page quiet";
        ASSERT_FALSE(log->asked.empty());
        EXPECT_TRUE(log->asked.back().mainFrame);
        EXPECT_EQ(webView->title(), "Shown");
    }
}

// A page covers its place in a window before its engine has drawn it: the engine's white shows,
// never what lies under the page, which the screen's layers above it (an alert's dimming) would
// then be seen through twice. A page nothing was loaded into is one the engine never draws.
TEST_F(WebKitWebViewTest, APageNotYetDrawnShowsWhiteNotWhatLiesUnderIt) {
    web::WebKitWebView page(120, 80);
    web::WebKitWebView::finishEngineStart();
    ASSERT_TRUE(waitFor([&] { return page.gtkWidget() && gtk_widget_get_mapped(page.gtkWidget()); })) << "the page's widget shown";
    GtkWidget* widget = page.gtkWidget();
    const int width = gtk_widget_get_width(widget), height = gtk_widget_get_height(widget);
    ASSERT_GT(width, 10);
    ASSERT_GT(height, 10);
    // The widget as its window draws it, on a transparent ground.
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gtk_widget_snapshot_child(gtk_widget_get_parent(widget), widget, snapshot);
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::vector<guchar> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4, 0);
    if (node) {
        GskRenderer* renderer = gsk_cairo_renderer_new();
        ASSERT_TRUE(gsk_renderer_realize(renderer, nullptr, nullptr));
        graphene_rect_t area{};
        area.size.width = static_cast<float>(width);
        area.size.height = static_cast<float>(height);
        GdkTexture* texture = gsk_renderer_render_texture(renderer, node, &area);
        gdk_texture_download(texture, pixels.data(), static_cast<gsize>(width) * 4);
        g_object_unref(texture);
        gsk_renderer_unrealize(renderer);
        g_object_unref(renderer);
        gsk_render_node_unref(node);
    }
    for (const auto& [x, y] : {std::pair{width / 2, height / 2}, std::pair{1, 1}, std::pair{width - 2, height - 2}}) {
        const guchar* at = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
        // Premultiplied BGRA: opaque white is four 255s.
        EXPECT_EQ(std::vector<int>(at, at + 4), (std::vector<int>{255, 255, 255, 255})) << "at " << x << "," << y;
    }
}

} // namespace
