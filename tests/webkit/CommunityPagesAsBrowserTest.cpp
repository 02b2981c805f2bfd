// What community pages do by themselves, on the real engine, as a browser would let them: their
// dialogs never hold them up, a form reaches the site with its method and fields, only a link or
// form the user followed opens the in-app browser, and only the top page speaks to the menu.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>

#include "community/WebSocialController.h"
#include "community/web/WebSocialNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/InAppBrowser.h"
#include "platform/ui/PageNavigator.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/UITest.h"
#include "tests/webkit/CommunityScreen.h"
#include "tests/webkit/PageWait.h"

namespace communitypages {

struct Bridge : web::ScriptMessageHandler {
    std::vector<std::string> bodies;
    void didReceiveScriptMessage(web::WebView&, const web::ScriptMessage& message) override {
        bodies.push_back(message.body.is_string() ? message.body.get<std::string>() : message.body.dump());
    }
    bool heard(const std::string& text) const {
        for (const auto& body : bodies)
            if (body.find(text) != std::string::npos) return true;
        return false;
    }
};

// `html` as the value of a double-quoted attribute (a frame's srcdoc).
std::string attribute(const std::string& html) {
    std::string out;
    for (char c : html) {
        if (c == '"') out += "&quot;";
        else if (c == '&') out += "&amp;";
        else out += c;
    }
    return out;
}

class CommunityPagesAsBrowserTest : public communitytest::CommunityScreenTest {
protected:
    void SetUp() override {
        CommunityScreenTest::SetUp();
        showCommunity();
    }

    // Pushes a page screen for the site's `path` and waits for its page.
    void open(const std::string& path) {
        social->presentVisitableForSession(social->session(), site.url(path), web::VisitAction::Advance, false, "");
        driver.settle();
    }
    void back() {
        if (auto shown = social->presentedViewController()) shown->dismissViewController(false);
        while (nav->viewControllers().size() > 1) nav->popViewController(false);
        driver.settle();
    }
    std::shared_ptr<ui::WebView> page() { return social->session()->webView(); }
    std::string answer(const std::string& script) { return page()->engine()->evaluate(script); }
    // Taps the page at (x, y) of its viewport, as a finger would.
    void tapPage(double x, double y) {
        auto view = page();
        ASSERT_TRUE(driver.tapAt(view->convert(ui::Point{x, y}, nullptr)));
    }

    testsupport::LocalHttpServer elsewhere;
};

TEST_F(CommunityPagesAsBrowserTest, APagesDialogsAreAnsweredAtOnceInThePageAndInItsFrames) {
    // Each page (or its frame) asks, then notes what it was answered in the top page.
    const struct {
        std::string name, call, answered;
    } dialogs[] = {
        {"alert", "alert('Saved')", "{}"},
        {"confirm", "confirm('Delete the post?')", "{\"value\":false}"},
        {"prompt", "prompt('Your name?', 'Ann')", "{\"value\":null}"},
    };
    for (const auto& dialog : dialogs) {
        for (bool inFrame : {false, true}) {
            const std::string name = dialog.name + (inFrame ? " in a frame" : " in the page");
            SCOPED_TRACE(name);
            const std::string ask = "<script>" + std::string(inFrame ? "parent" : "window") + ".answered = JSON.stringify({value: " +
                                    dialog.call + "});</script>";
            const std::string path = dialog.name + (inFrame ? "-framed.php" : ".php");
            if (inFrame) {
                site.addPage(dialog.name + "-frame.php", "Asking", ask);
                site.addPage(path, "Dialogs", "<h1>Dialogs</h1><iframe src=\"" + dialog.name + "-frame.php\"></iframe>");
            } else {
                site.addPage(path, "Dialogs", "<h1>Dialogs</h1>" + ask);
            }
            open(path);
            EXPECT_EQ(answer("window.answered"), dialog.answered);
            EXPECT_EQ(page()->title(), "Dialogs");
            EXPECT_EQ(nav->viewControllers().size(), 2u);
            // The screens give the page's dialogs nothing of their own to show.
            EXPECT_FALSE(social->presentedViewController());
            EXPECT_FALSE(nav->presentedViewController());
            back();
        }
    }
}

TEST_F(CommunityPagesAsBrowserTest, AFormTheUserSendsReachesTheSiteWithItsMethodAndFields) {
    site.addPage("comment.php", "Comment Sent", "<h1>Comment sent</h1>");
    const std::string line = "Day 3 & still cramping: 100% sure?";
    std::string longer;
    while (longer.size() < 12000) longer += line + " ";
    const struct {
        std::string name, form;
        std::string method;
        bool newScreen; // a page to read: a page screen of its own; a form that sends: the page's own
        std::string comment;
    } forms[] = {
        {"a POST form", "method=\"post\"", "POST", false, line},
        {"a GET form", "method=\"get\"", "GET", true, line},
        {"a multipart POST form", "method=\"post\" enctype=\"multipart/form-data\"", "POST", false, line},
        {"a long POST form", "method=\"post\"", "POST", false, longer},
    };
    int n = 0;
    for (const auto& form : forms) {
        SCOPED_TRACE(form.name);
        const std::string path = "form-" + std::to_string(++n) + ".php";
        const auto before = site.requests().size();
        site.addPage(path, "Write",
                     "<form " + form.form + " action=\"comment.php\"><input name=\"comment\" value=\"" + attribute(form.comment) +
                         "\"><input type=\"hidden\" name=\"post_id\" value=\"7\">"
                         "<button style=\"position: fixed; left: 0; top: 0; width: 100%; height: 120px\">Send</button></form>");
        open(path);
        tapPage(100, 60);
        const auto sends = [&] {
            std::vector<testsupport::CommunitySite::Request> found;
            const auto all = site.requests();
            for (auto i = before; i < all.size(); ++i)
                if (all[i].path == "/comment.php") found.push_back(all[i]);
            return found;
        };
        ASSERT_TRUE(testsupport::waitForPage(driver, [&] { return !sends().empty(); }));
        driver.settle();
        auto sent = sends().front();
        EXPECT_EQ(sent.method, form.method);
        if (form.method == "GET") {
            EXPECT_NE(sent.query.find("comment=Day+3+%26+still+cramping%3A+100%25+sure%3F"), std::string::npos) << sent.query;
        } else {
            const bool multipart = form.form.find("multipart") != std::string::npos;
            EXPECT_EQ(sent.contentType.rfind(multipart ? "multipart/form-data" : "application/x-www-form-urlencoded", 0), 0u)
                << sent.contentType;
            EXPECT_EQ(sent.fields["comment"], form.comment) << sent.body.size();
            EXPECT_EQ(sent.fields["post_id"], "7") << sent.body.size();
        }
        // The answer is shown once, where the page was or on a screen of its own.
        EXPECT_EQ(nav->viewControllers().size(), form.newScreen ? 3u : 2u);
        EXPECT_EQ(page()->title(), "Comment Sent");
        EXPECT_EQ(sends().size(), 1u);
        EXPECT_FALSE(social->presentedViewController());
        back();
    }
}

// A load the app asks for with a method or body the engine cannot send fails, rather than reach
// the site as a GET without them.
TEST_F(CommunityPagesAsBrowserTest, ALoadThatCannotBeSentAsAskedFails) {
    struct Failures : web::WebViewDelegate {
        std::vector<foundation::Error> errors;
        bool finished = false;
        void webViewDidFailLoad(web::WebView&, const foundation::Error& error) override { errors.push_back(error); }
        void webViewDidFinishLoad(web::WebView&) override { finished = true; }
    };
    auto failures = std::make_shared<Failures>();
    auto view = std::make_shared<ui::WebView>(ui::Rect{0, 0, 320, 400});
    root->view()->addSubview(view);
    view->setDelegate(failures);
    web::URLRequest request(site.url("comment.php"));
    request.httpMethod = "POST";
    request.headers["Content-Type"] = "application/x-www-form-urlencoded";
    request.body = "comment=Hello";
    view->loadRequest(request);
    ASSERT_TRUE(testsupport::waitForPage(driver, [&] { return failures->finished || !failures->errors.empty(); }));
    ASSERT_EQ(failures->errors.size(), 1u);
    EXPECT_EQ(failures->errors[0].code, web::WebViewErrorLoadFailed);
    EXPECT_FALSE(site.lastRequest("/comment.php")) << site.lastRequest("/comment.php")->method;
    view->removeFromSuperview();
}

TEST_F(CommunityPagesAsBrowserTest, OnlyWhatTheUserFollowedOpensTheBrowser) {
    // away.php redirects to another site.
    site.addPage("top-setter.php", "Setter", "<script>top.location.href = 'away.php';</script>");
    const struct {
        std::string name, body;
        bool tapped, browser;
    } navigations[] = {
        {"the page's script", "<script>setTimeout(function () { location.href = 'away.php'; }, 0);</script>", false, false},
        {"a meta refresh", "<meta http-equiv=\"refresh\" content=\"0; url=away.php\">", false, false},
        {"an inline frame setting the top address",
         "<iframe srcdoc=\"" + attribute("<script>top.location.href = 'away.php';</script>") + "\"></iframe>", false, false},
        {"a frame of the site setting the top address", "<iframe src=\"top-setter.php\"></iframe>", false, false},
        {"the user's tap on a link", "<p><a href=\"away.php\" style=\"font-size: 40px\">Away</a></p>", true, true},
    };
    int n = 0;
    for (const auto& navigation : navigations) {
        SCOPED_TRACE(navigation.name);
        const std::string path = "leading-" + std::to_string(++n) + ".php";
        site.addPage(path, "Leading", "<h1>Leading</h1>" + navigation.body);
        const auto before = site.requests().size();
        open(path);
        if (navigation.tapped) {
            ASSERT_TRUE(driver.tapLink("Away"));
        }
        ASSERT_TRUE(testsupport::waitForPage(driver, [&] {
            const auto all = site.requests();
            for (auto i = before; i < all.size(); ++i)
                if (all[i].path == "/away.php") return true;
            return false;
        }));
        driver.settle();
        auto* browser = dynamic_cast<ui::InAppBrowserViewController*>(social->presentedViewController());
        EXPECT_EQ(browser != nullptr, navigation.browser);
        if (browser) {
            EXPECT_EQ(browser->url(), testsupport::CommunitySite::kOtherOrigin);
        }
        // A link that ends on another site stacks no page screen of its own.
        EXPECT_EQ(nav->viewControllers().size(), 2u);
        back();
    }
}

// A person's tap is followed however the page goes on from it (a link, its handler's script, a
// form) and lands once where it belongs: an app action runs, a page of the site gets a screen,
// another site opens in the in-app browser, a form there with its method and fields (one with a
// file is not sent, and the screen says why). A link of the site that ends elsewhere stacks
// nothing, and Done shows the page as it was. The same from a page with frames and from a button
// in a frame. What the page does by itself, untouched, goes nowhere.
TEST_F(CommunityPagesAsBrowserTest, WhatThePersonTapsIsFollowedHoweverThePageNavigates) {
    elsewhere.serve("/landing.html", "<html><head><title>Landed</title></head><body>Landed</body></html>", 200, "text/html");
    const std::string outside = elsewhere.baseURL() + "landing.html";
    const std::string cover = " style=\"position: fixed; left: 0; top: 0; width: 100%; height: 120px; display: block\"";
    std::vector<std::string> actions;
    auto& center = foundation::NotificationCenter::defaultCenter();
    auto login = center.addObserver(MNWebSocialOpenLoginNotification, [&](const foundation::Notification&) { actions.push_back("login"); });
    auto signup = center.addObserver(MNWebSocialOpenSignupNotification, [&](const foundation::Notification&) { actions.push_back("sign up"); });
    // A page of the site in a frame over the page's top, holding a button that runs `script`.
    int frames = 0;
    const auto framing = [&](const std::string& script) {
        const std::string path = "frame-" + std::to_string(++frames) + ".php";
        site.addPage(path, "Frame", "<button onclick=\"" + script + "\"" + cover + ">In the frame</button>");
        return "<iframe src=\"" + path + "\" style=\"position: fixed; left: 0; top: 0; width: 100%; height: 130px; border: 0\"></iframe>";
    };
    // A frame lower down that nobody touches.
    const std::string aside = "<iframe src=\"chats.php\" style=\"position: fixed; left: 0; top: 200px; height: 100px\"></iframe>";
    const struct {
        std::string name, body;
        std::string tap;     // "page": the person taps the page's top (a frame's button where the frame covers it); "": untouched
        std::string action;  // the app action run, if any
        std::string screen;  // the title of the page screen pushed, if any
        std::string browser; // the address the in-app browser opens, if any
        std::optional<std::string> posted; // what the other site hears a form send, if it does
        std::string frame;   // the page the frame shows in the end, if it has one
        std::string alert;   // the title of the alert the screen shows, if any
    } cases[] = {
        {"a link whose handler sets the address to an app action",
         "<a href=\"#\" onclick=\"location.href='menolia://login_in'\"" + cover + ">Log in</a>", "page", "login", "", "", {}, "", ""},
        {"a button assigning an app action", "<button onclick=\"location.assign('menolia://sign_up')\"" + cover + ">Sign up</button>",
         "page", "sign up", "", "", {}, "", ""},
        {"a button sending to another site", "<button onclick=\"location.href='" + outside + "'\"" + cover + ">Out</button>", "page",
         "", "", outside, {}, "", ""},
        {"a button sending to a page of the site", "<button onclick=\"location.href='chats.php'\"" + cover + ">Chats</button>", "page",
         "", "Chats", "", {}, "", ""},
        {"a link to another site in a new window", "<a href=\"" + outside + "\" target=\"_blank\"" + cover + ">New</a>", "page", "",
         "", outside, {}, "", ""},
        {"a button opening another site in a new window", "<button onclick=\"window.open('" + outside + "')\"" + cover + ">Open</button>",
         "page", "", "", outside, {}, "", ""},
        {"a button opening an app action in a new window",
         "<button onclick=\"window.open('menolia://login_in')\"" + cover + ">Open</button>", "page", "login", "", "", {}, "", ""},
        {"a link of the site that ends on another", "<a href=\"away.php\"" + cover + ">Away</a>", "page", "", "",
         testsupport::CommunitySite::kOtherOrigin, {}, "", ""},
        {"a form that posts to another site",
         "<form method=\"post\" action=\"" + outside + "\"><input name=\"comment\" value=\"Day 3 &amp; 100% sure?\">"
         "<input type=\"hidden\" name=\"post_id\" value=\"7\"><button name=\"send\" value=\"now\"" + cover + ">Send</button></form>",
         "page", "", "", outside, "comment=Day+3+%26+100%25+sure%3F&post_id=7&send=now", "", ""},
        {"a form that posts only itself to another site",
         "<form method=\"post\" action=\"" + outside + "\"><button" + cover + ">Go</button></form>", "page", "", "", outside, "", "",
         ""},
        // A file cannot be carried over to the browser: the form is not sent at all, and says so.
        {"a form with a file that posts to another site",
         "<form method=\"post\" enctype=\"multipart/form-data\" action=\"" + outside + "\"><input name=\"comment\" value=\"Day 3\">"
         "<input type=\"file\" name=\"photo\"><button" + cover + ">Send</button></form><script>var files = new DataTransfer();"
         " files.items.add(new File(['chart'], 'day3.png', {type: 'image/png'}));"
         " document.querySelector('input[type=file]').files = files.files;</script>",
         "page", "", "", "", {}, "", "Form Not Sent"},
        {"the page's timer to an app action", "<script>setTimeout(function () { location.href = 'menolia://login_in'; }, 0);</script>",
         "", "", "", "", {}, "", ""},
        {"the page's load to another site", "<script>location.href = '" + outside + "';</script>", "", "", "", "", {}, "", ""},
        {"the page's timer opening another site in a new window",
         "<script>setTimeout(function () { window.open('" + outside + "'); }, 0);</script>", "", "", "", "", {}, "", ""},
        // A page with frames: its own buttons go as on any page.
        {"a button of a page with a frame setting an app action",
         "<a href=\"#\" onclick=\"location.href='menolia://login_in'\"" + cover + ">Log in</a>" + aside, "page", "login", "", "", {},
         "", ""},
        {"a button of a page with a frame sending to another site",
         "<button onclick=\"location.href='" + outside + "'\"" + cover + ">Out</button>" + aside, "page", "", "", outside, {}, "", ""},
        {"a button of a page with a frame sending to a page of the site",
         "<button onclick=\"location.href='following.php'\"" + cover + ">Following</button>" + aside, "page", "", "Following", "", {},
         "", ""},
        // A frame's buttons: an app action or another site is followed as from the page; a page of
        // the site shows in the frame, as a browser shows it.
        {"a button in a frame sending the top to an app action", framing("top.location.href = 'menolia://login_in'"), "page",
         "login", "", "", {}, "", ""},
        {"a button in a frame assigning an app action", framing("location.assign('menolia://sign_up')"), "page", "sign up", "",
         "", {}, "", ""},
        {"a button in a frame sending to another site", framing("location.href = '" + outside + "'"), "page", "", "", outside,
         {}, "", ""},
        {"a button in a frame sending the frame to a page of the site", framing("location.assign('chats.php')"), "page", "", "",
         "", {}, "chats.php", ""},
        {"a button in a frame opening another site in a new window", framing("window.open('" + outside + "')"), "page", "", "",
         outside, {}, "", ""},
        {"a frame's timer to an app action", framing("") + "<script>frames[0].setTimeout(function () {"
         " frames[0].location.href = 'menolia://login_in'; }, 0);</script>", "", "", "", "", {}, "", ""},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = "tapped-" + std::to_string(++n) + ".php";
        site.addPage(path, "Tapped", "<h1>Tapped</h1>" + c.body);
        actions.clear();
        const auto posted = elsewhere.requestCount("/landing.html");
        open(path);
        ASSERT_EQ(page()->title(), "Tapped");
        const auto loads = requests("/" + path).size();
        if (c.tap == "page") tapPage(100, 60);
        auto browser = [&] { return dynamic_cast<ui::InAppBrowserViewController*>(social->presentedViewController()); };
        auto alert = [&] { return dynamic_cast<ui::AlertController*>(social->presentedViewController()); };
        const auto framed = [&] { return c.frame.empty() || answer("frames[0].location.pathname") == "/" + c.frame; };
        testsupport::waitForPage(driver, [&] {
            return !actions.empty() || browser() || alert() || nav->viewControllers().size() > 2 ||
                   elsewhere.requestCount("/landing.html") > posted || (!c.frame.empty() && framed());
        });
        if (c.posted) testsupport::waitForPage(driver, [&] { return elsewhere.requestCount("/landing.html") > posted; });
        driver.settle();
        EXPECT_EQ(actions, c.action.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.action});
        EXPECT_EQ(browser() ? browser()->url() : "", c.browser);
        EXPECT_EQ(alert() ? alert()->title() : "", c.alert);
        if (alert()) {
            EXPECT_NE(alert()->message().find("file"), std::string::npos) << alert()->message();
        }
        EXPECT_EQ(nav->viewControllers().size(), c.screen.empty() ? 2u : 3u);
        if (!c.screen.empty()) {
            EXPECT_EQ(page()->title(), c.screen);
        } else {
            // (A link to "#" moves to the page's top, in place.)
            EXPECT_EQ(page()->url().substr(0, page()->url().find('#')), site.url(path));
        }
        EXPECT_TRUE(framed()) << answer("frames[0].location.pathname");
        if (c.posted) {
            auto sent = elsewhere.lastRequest("/landing.html");
            ASSERT_TRUE(sent);
            EXPECT_EQ(sent->method, "POST");
            EXPECT_EQ(sent->body, *c.posted);
        } else if (!c.browser.empty() || !c.alert.empty()) {
            EXPECT_EQ(elsewhere.requestCount("/landing.html") - posted, c.browser == outside ? 1u : 0u);
        }
        if (browser()) {
            // Done: the page screen shows its page as it was, not loaded again.
            ASSERT_TRUE(driver.tap("Done"));
            driver.settle();
            EXPECT_FALSE(social->presentedViewController());
            EXPECT_EQ(nav->viewControllers().size(), 2u);
            auto* shown = dynamic_cast<web::VisitableViewController*>(nav->topViewController());
            ASSERT_TRUE(shown);
            EXPECT_TRUE(shown->visitableWebView());
            EXPECT_EQ(shown->title(), "Tapped");
            EXPECT_EQ(page()->title(), "Tapped");
            EXPECT_EQ(requests("/" + path).size(), loads);
        }
        back();
    }
}

TEST_F(CommunityPagesAsBrowserTest, OnlyTheTopPageSpeaksToTheMenu) {
    const auto post = [](const std::string& who) {
        return "<script>webkit.messageHandlers.NativeAppInterface.postMessage("
               "'{\"to\": \"menu_webview\", \"body\": \"from " + who + "\"}');</script>";
    };
    elsewhere.serve("/foreign.html", "<html><body>" + post("another site frame") + "</body></html>", 200, "text/html");
    site.addPage("framed.php", "Framed", post("the site frame"));
    // The top page speaks last, once its frames have loaded (and spoken, if they could).
    site.addPage("bridged.php", "Bridged",
                 "<h1>Bridged</h1>"
                 "<iframe srcdoc=\"" + attribute(post("an inline frame")) + "\"></iframe>"
                 "<iframe srcdoc=\"" + attribute("<iframe srcdoc=\"" + attribute(post("a frame in an inline frame")) + "\"></iframe>") + "\"></iframe>"
                 "<iframe srcdoc=\"" + attribute("<script>var d = Object.getOwnPropertyDescriptor(Object.getPrototypeOf(webkit), 'messageHandlers');"
                                                  " d.get.call(webkit).NativeAppInterface.postMessage("
                                                  "'{\"to\": \"menu_webview\", \"body\": \"from a frame going round\"}');</script>") + "\"></iframe>"
                 "<iframe src=\"framed.php\"></iframe>"
                 "<iframe src=\"" + elsewhere.baseURL() + "foreign.html\"></iframe>"
                 "<script>addEventListener('load', function () {"
                 " webkit.messageHandlers.NativeAppInterface.postMessage('{\"to\": \"menu_webview\", \"body\": \"from the top page\"}');"
                 "});</script>");
    auto view = page();
    auto bridge = std::make_shared<Bridge>();
    // A view's own handler of the name comes before the configuration's: it hears all.
    view->addScriptMessageHandler(WebSocialController::kNativeAppInterfaceName, bridge);
    open("bridged.php");
    ASSERT_TRUE(testsupport::waitForPage(driver, [&] { return bridge->heard("from the top page"); }));
    driver.settle();
    const struct {
        std::string who;
        bool heard;
    } speakers[] = {
        {"the top page", true},
        {"an inline frame", false},
        {"a frame in an inline frame", false},
        {"a frame going round", false},
        {"the site frame", false},
        {"another site frame", false},
    };
    for (const auto& speaker : speakers)
        EXPECT_EQ(bridge->heard("from " + speaker.who), speaker.heard) << "from " << speaker.who;
    // The site's frame's own samples, posted on its load, are not heard either.
    EXPECT_FALSE(bridge->heard("from Framed"));
    // The frames can still be read: they are there, only mute.
    EXPECT_EQ(answer("frames.length"), "5");
    view->engine()->removeScriptMessageHandler(WebSocialController::kNativeAppInterfaceName);
}

} // namespace communitypages
