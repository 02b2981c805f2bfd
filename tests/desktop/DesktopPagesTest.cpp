// The community's pages in the real program's desktop window, driven with xdotool as a person
// would: what the screen shows above a page is seen and answers clicks, and a page's own dialogs
// never hold it up.

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "tests/desktop/DisplayEvents.h"
#include "tests/desktop/Picture.h"
#include "tests/desktop/WindowedProgram.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/LocalHttpServer.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/TestEnvironment.h"

namespace desktoppages {

using namespace desktoptest;
namespace fs = std::filesystem;

// The screen keeps drawing while the network activity indicator turns, so the program never
// stops working: waits for it end after this many of its answers (dumps) or looks at its window
// that were not the one wanted, and on a stall.
constexpr int kAnswers = 240;

// Takes screenshots of the window, another each time it has drawn, until `wanted` answers a
// place; the last one stays at `png`.
std::optional<int> screenshotUntil(Progress going, const std::string& window, const fs::path& png,
                                   const std::function<std::optional<int>(const Picture&)>& wanted) {
    WindowEvents events(window);
    if (!events.ok()) return std::nullopt;
    std::optional<int> found;
    bool drew = true;
    int shots = 0;
    whileGoing(going, [&] {
        if (drew) {
            events.forgetDrawing();
            if (shell("import -window " + window + " '" + png.string() + "'").status == 0) {
                Picture shot(png);
                if (shot.surface && (found = wanted(shot))) return true;
            }
        }
        drew = events.waitForDrawing(std::chrono::steady_clock::now() + Progress::kLook);
        return ++shots >= kAnswers;
    });
    return found;
}

// The first dump that is `wanted`, or "" after kAnswers others (or a stall).
std::string dumpWhen(WindowedProgram& app, const std::function<bool(const std::string&)>& wanted) {
    int left = kAnswers;
    const std::string last = app.dumpWhere([&](const std::string& dump) { return wanted(dump) || --left <= 0; });
    return !last.empty() && wanted(last) ? last : std::string();
}
std::string dumpShowing(WindowedProgram& app, const std::string& text) {
    return dumpWhen(app, [&](const std::string& dump) { return dump.find(text) != std::string::npos; });
}

class DesktopPagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto& [name, saved] : saved_)
            if (const char* value = std::getenv(name)) saved = value;
        unsetenv("MENOLIA_DEMO");
        setenv("TZ", "UTC", 1);
        // The community tab is in the English layout.
        setenv("LANG", "en_US.UTF-8", 1);
        data_ = folder_.path() / "data";
        fs::create_directories(data_);
    }
    void TearDown() override {
        for (auto& [name, saved] : saved_) {
            if (saved) setenv(name, saved->c_str(), 1);
            else unsetenv(name);
        }
    }

    // The data folder past the first run, its services at the stand-ins, the community at `webHost`.
    void prepare(const std::string& webHost) {
        std::ofstream(data_ / "services.json") << nlohmann::json{{"host", api_.baseURL()}, {"webHost", webHost}}.dump();
        auto r = shell(program().string() + " --headless --data '" + data_.string() +
                       "' -e 'launch; wait 1; tap \"Let'\\''s Get Started!\"; tap \"Skip this step >\"'");
        ASSERT_EQ(r.status, 0) << r.text;
    }
    void prepare(const testsupport::CommunitySite& site) {
        std::string webHost = site.baseURL();
        webHost.pop_back();
        prepare(webHost);
    }
    // The program's window once home shows, with its social tab clicked (and, given a title,
    // once the page of that title shows); empty, the failure said, when it never showed.
    std::string openSocial(WindowedProgram& app, const std::string& title = {}) {
        std::string window = app.pid() > 0 ? app.window() : std::string();
        if (window.empty() || dumpShowing(app, "\"social\"").empty()) {
            ADD_FAILURE() << "the window never showed home\n" << app.output() << app.errors();
            return {};
        }
        openSocialTab(window);
        if (!title.empty() && dumpShowing(app, "title=\"" + title + "\"").empty()) {
            ADD_FAILURE() << "the page \"" << title << "\" never showed\n" << app.output();
            return {};
        }
        return window;
    }
    // Clicks the social tab, the fourth of five along the bottom of the phone's screen.
    void openSocialTab(const std::string& window) {
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " " + std::to_string(262 * 2) + " " + std::to_string(642 * 2) +
                        " click 1")
                      .status,
                  0);
    }

    testsupport::TempFolder folder_;
    fs::path data_;
    testsupport::MakerApiStandIn api_;
    std::array<std::pair<const char*, std::optional<std::string>>, 3> saved_{{{"MENOLIA_DEMO", {}}, {"TZ", {}}, {"LANG", {}}}};
};

TEST_F(DesktopPagesTest, AnAlertOverTheSocialPageIsSeenAndItsButtonAnswers) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    // The community's address answers nothing: its page fails and the screen alerts over it.
    std::string webHost;
    {
        testsupport::CommunitySite gone;
        webHost = gone.baseURL();
        webHost.pop_back();
    }
    prepare(webHost);
    WindowedProgram app(folder_.path(), {});
    std::string window = openSocial(app);
    ASSERT_FALSE(window.empty());
    const std::string alerted = dumpShowing(app, "Alert \"Network Error\"");
    ASSERT_FALSE(alerted.empty()) << app.output() << app.errors();
    ASSERT_NE(alerted.find("WebSocialController"), std::string::npos) << alerted;

    // The alert's box in the middle of the screen (grey 247), the pages around it dimmed (white
    // under 40 % black): the menu's strip and the page below it. The box's bottom edge, where
    // the button is, found down a column inside its left edge, beside the text.
    const auto shot = folder_.path() / "alert.png";
    auto boxBottom = screenshotUntil(app.progress(), window, shot, [](const Picture& s) -> std::optional<int> {
        if (s.width() != 750 || s.height() != 1334) return std::nullopt;
        if (!s.grey(40, 164, 153) || !s.grey(40, 1100, 153)) return std::nullopt;
        int inBox = 0, bottom = 0;
        for (int y = 300; y < 1100; ++y)
            if (s.grey(116, y, 247)) {
                ++inBox;
                bottom = y + 1;
            }
        if (inBox < 150 || !s.grey(116, bottom + 4, 153)) return std::nullopt;
        return bottom;
    });
    keepForPeople(shot, "desktop-social-alert.png");
    ASSERT_TRUE(boxBottom) << "no alert box seen over the page";

    // A click on its button closes it: the click reached the drawn screen, not the page.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 375 " + std::to_string(*boxBottom - 44) + " click 1").status, 0);
    const std::string after = dumpWhen(app, [](const std::string& dump) {
        return dump.find("WebSocialController") != std::string::npos && dump.find("Network Error") == std::string::npos;
    });
    EXPECT_FALSE(after.empty()) << app.output();
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

TEST_F(DesktopPagesTest, APagesDialogsNeverHoldItInTheWindow) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    testsupport::CommunitySite site;
    // The signed-out page asks in the page and in its frame, then tells the site what it heard.
    const std::string ask = "[String(alert('Saved')), confirm('Delete the post?'), prompt('Your name?', 'Ann')].join(',')";
    site.addPage("asking-frame.php", "Asking", "<script>parent.heardInFrame = " + ask + ";</script>");
    site.addPage("following.php", "Following",
                 "<h1>Asking</h1><iframe src=\"asking-frame.php\"></iframe><script>var heard = " + ask +
                     "; addEventListener('load', function () {"
                     " fetch('/answered.php?page=' + encodeURIComponent(heard) + '&frame=' + encodeURIComponent(window.heardInFrame));"
                     "});</script>");
    prepare(site);
    WindowedProgram app(folder_.path(), {});
    std::string window = openSocial(app);
    ASSERT_FALSE(window.empty());
    // Every dialog was answered at once: dismissed, not confirmed, no text.
    // (The site is asked on each of the program's answers while it works.)
    dumpWhen(app, [&](const std::string&) { return site.lastRequest("/answered.php").has_value(); });
    auto answered = site.lastRequest("/answered.php");
    std::string asked;
    for (const auto& request : site.requests()) asked += request.path + "?" + request.query + "\n";
    ASSERT_TRUE(answered) << asked << app.output().substr(app.output().size() > 3000 ? app.output().size() - 3000 : 0);
    EXPECT_EQ(answered->query, "page=undefined%2Cfalse%2C&frame=undefined%2Cfalse%2C");
    // Nothing of the screen's own came up for them.
    const std::string dump = dumpShowing(app, "WebSocialController");
    EXPECT_EQ(dump.find("Alert"), std::string::npos) << dump;
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace desktoppages

namespace desktoppages {

// The longest upright run of dark pixels in the columns from x0 to x1, rows y0 to y1: the
// height of a solid block letter drawn there.
int tallestDarkRun(const Picture& s, int x0, int x1, int y0, int y1) {
    int tallest = 0;
    for (int x = x0; x < x1 && x < s.width(); x += 3) {
        int run = 0;
        for (int y = y0; y < y1 && y < s.height(); ++y) {
            const uint32_t p = s.at(x, y);
            const bool dark = ((p >> 16) & 0xFF) < 60 && ((p >> 8) & 0xFF) < 60 && (p & 0xFF) < 60;
            run = dark ? run + 1 : 0;
            tallest = std::max(tallest, run);
        }
    }
    return tallest;
}

// The engine's own widgets beside a page zoomed by two (the phone's scale): the list a select
// opens shows its options as large as the page's text, and Escape leaves an element's full
// screen even once a click on the drawn screen took the keys from the page.
TEST_F(DesktopPagesTest, TheEnginesPopUpsTakeThePagesScaleAndEscapeLeavesFullScreen) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    testsupport::CommunitySite site;
    // A list whose options are solid blocks (only its pop-up shows them), and a blue box that
    // fills the page when clicked.
    site.addPage("following.php", "Choosing",
                 "<div style=\"position:fixed; left:0; top:0; right:0; bottom:0; background:white\">"
                 "<select style=\"position:absolute; left:20px; top:20px; width:200px; height:40px; font:16px sans-serif\">"
                 "<option>a</option><option>\u2588\u2588\u2588\u2588\u2588</option><option>\u2588\u2588</option></select>"
                 "<div onclick=\"this.requestFullscreen()\" style=\"position:absolute; left:20px; top:120px; width:150px; "
                 "height:60px; background:rgb(0,0,255)\"></div></div>");
    prepare(site);
    WindowedProgram app(folder_.path(), {});
    std::string window = openSocial(app, "Choosing");
    ASSERT_FALSE(window.empty());
    // The page lies below the bars, 200 pixels down; its points are two pixels.
    const auto shot = folder_.path() / "page.png";
    auto blue = [](const Picture& s, int x, int y) { return s.at(x, y) == 0x0000FF; };
    ASSERT_TRUE(screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
        return blue(s, 150, 500) && !blue(s, 600, 1200) ? std::optional<int>(1) : std::nullopt;
    })) << "the page never showed";

    // The list's pop-up: its block options are about as tall as the page's 16-point text at two
    // pixels a point, not the desktop's 11 pixels.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 200 280 click 1").status, 0);
    const auto listShot = folder_.path() / "list.png";
    auto tallest = screenshotUntil(app.progress(), "root", listShot, [&](const Picture& s) -> std::optional<int> {
        const int run = tallestDarkRun(s, 60, 200, 322, 1300);
        return run > 4 ? std::optional<int>(run) : std::nullopt;
    });
    keepForPeople(listShot, "desktop-page-list.png");
    ASSERT_TRUE(tallest) << "no list opened";
    EXPECT_GE(*tallest, 22) << "the options' text is drawn at the desktop's scale";
    ASSERT_EQ(shell("xdotool key Escape").status, 0);
    ASSERT_TRUE(screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
        return tallestDarkRun(s, 60, 200, 322, 1300) == 0 ? std::optional<int>(1) : std::nullopt;
    })) << "the list stayed open";

    // The box on the whole page; a click on the status bar, then Escape.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 150 500 click 1").status, 0);
    ASSERT_TRUE(screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
        return blue(s, 600, 1200) ? std::optional<int>(1) : std::nullopt;
    })) << "the box never filled the page";
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 375 20 click 1").status, 0);
    ASSERT_FALSE(dumpShowing(app, "Choosing").empty());
    ASSERT_EQ(shell("xdotool key Escape").status, 0);
    const auto leftShot = folder_.path() / "left.png";
    EXPECT_TRUE(screenshotUntil(app.progress(), "root", leftShot, [&](const Picture& s) -> std::optional<int> {
        return !blue(s, 600, 1200) && blue(s, 150, 500) ? std::optional<int>(1) : std::nullopt;
    })) << "Escape left the box on the whole page";
    keepForPeople(leftShot, "desktop-page-full-screen-left.png");
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace desktoppages

namespace desktoppages {

// An outside site opened from the community's page shows its confirm as the program's alert,
// which the keys and the mouse answer (the page that waits for it does not take the keys), and
// its print returns at once.
TEST_F(DesktopPagesTest, AnOutsideSitesConfirmIsAnsweredByKeyOrClickAndItsPrintReturns) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    testsupport::CommunitySite site;
    testsupport::LocalHttpServer outside;
    // Blocks of colour to click: blue asks, green prints.
    const std::string block = "display:block; width:150px; height:60px; margin:20px; border:0; ";
    outside.serve("/ask.html",
                  "<html><head><title>Outside</title></head><body style='margin:0'>"
                  "<button style='" + block + "background:rgb(0,0,255)' onclick=\"document.title = confirm('Leave the group?') ? 'confirmed' : 'declined'\"></button>"
                  "<button style='" + block + "background:rgb(0,255,0)' onclick=\"window.print(); document.title = 'printed'\"></button></body></html>",
                  200, "text/html");
    const std::string link = "http://localhost:" + std::to_string(outside.port()) + "/ask.html";
    site.addPage("following.php", "Linking", "<a href=\"" + link + "\" style=\"" + block + "background:rgb(0,0,255)\"></a>");
    prepare(site);
    WindowedProgram app(folder_.path(), {});
    std::string window = openSocial(app, "Linking");
    ASSERT_FALSE(window.empty());
    const auto shot = folder_.path() / "outside.png";
    auto shows = [&](int x, int y, uint32_t colour) {
        return screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
                   return s.at(x, y) == colour ? std::optional<int>(1) : std::nullopt;
               }).has_value();
    };
    auto click = [&](int x, int y) { return clickInWindow(window, x, y); };
    // The community's page lies 200 pixels down, the browser's page 128: two pixels a point.
    ASSERT_TRUE(shows(150, 300, 0x0000FF)) << "the link never showed";
    ASSERT_EQ(click(150, 300), 0);
    ASSERT_FALSE(dumpShowing(app, "title=\"Outside\"").empty()) << app.output();
    ASSERT_TRUE(shows(150, 228, 0x0000FF)) << "the outside page never showed";
    ASSERT_TRUE(shows(150, 428, 0x00FF00));

    ASSERT_EQ(click(150, 228), 0);
    ASSERT_FALSE(dumpShowing(app, "Alert \"localhost\" message=\"Leave the group?\"").empty()) << app.output();
    ASSERT_EQ(shell("xdotool key Escape").status, 0);
    EXPECT_FALSE(dumpShowing(app, "title=\"declined\"").empty()) << "Escape did not answer the alert";

    ASSERT_EQ(click(150, 228), 0);
    ASSERT_FALSE(dumpShowing(app, "Alert \"localhost\" message=\"Leave the group?\"").empty()) << app.output();
    ASSERT_TRUE(screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
        return s.grey(420, 775, 247) && s.grey(600, 775, 247) ? std::optional<int>(1) : std::nullopt;
    })) << "no alert box seen";
    keepForPeople(shot, "desktop-outside-confirm.png");
    ASSERT_EQ(click(510, 744), 0); // OK
    EXPECT_FALSE(dumpShowing(app, "title=\"confirmed\"").empty());

    ASSERT_EQ(click(150, 428), 0);
    EXPECT_FALSE(dumpShowing(app, "title=\"printed\"").empty()) << "the page's print held it";
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace desktoppages

namespace desktoppages {

// An alert of the program over a page that listens to keys takes Return and Escape, as the page
// that had the keys before it showed hears none of them; once it is gone, a click gives the page
// the keys again.
TEST_F(DesktopPagesTest, AnAlertOverAPageTakesTheKeysThePageHadBefore) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    testsupport::CommunitySite site;
    // A blue link that asks the program to log out; every key the page hears is told to the site.
    site.addPage("following.php", "Listening",
                 "<a href=\"menolia://logout\" style=\"display:block; width:150px; height:60px; margin:20px; background:rgb(0,0,255)\"></a>"
                 "<script>addEventListener('keydown', function (e) { fetch('heard.php?key=' + encodeURIComponent(e.key)); });</script>");
    prepare(site);
    WindowedProgram app(folder_.path(), {});
    std::string window = openSocial(app, "Listening");
    ASSERT_FALSE(window.empty());
    const auto shot = folder_.path() / "listening.png";
    // The page lies 200 pixels down, two pixels a point.
    ASSERT_TRUE(screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
        return s.at(150, 300) == 0x0000FF ? std::optional<int>(1) : std::nullopt;
    })) << "the page never showed";
    auto heard = [&] {
        std::vector<std::string> keys;
        for (const auto& request : site.requests())
            if (request.path == "/heard.php") keys.push_back(request.query);
        return keys;
    };
    for (const char* key : {"Return", "Escape"}) {
        SCOPED_TRACE(key);
        // A click on the link gives the page the keys, and brings the alert up over it.
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 150 300 click 1").status, 0);
        ASSERT_FALSE(dumpShowing(app, "message=\"Logging out").empty()) << app.output();
        // The box over the page, dimmed (white under 40 % black).
        screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
            return s.grey(600, 900, 153) ? std::optional<int>(1) : std::nullopt;
        });
        keepForPeople(shot, "desktop-alert-over-listening-page.png");
        ASSERT_EQ(shell(std::string("xdotool key ") + key).status, 0);
        EXPECT_FALSE(dumpWhen(app, [](const std::string& dump) {
                         return dump.find("title=\"Listening\"") != std::string::npos && dump.find("Logging out") == std::string::npos;
                     }).empty())
            << "the alert did not take " << key;
    }
    // A click on the page and a key: the page hears that one, and only that one.
    ASSERT_EQ(shell("xdotool mousemove --window " + window + " 600 900 click 1").status, 0);
    ASSERT_EQ(shell("xdotool key x").status, 0);
    dumpWhen(app, [&](const std::string&) { return !heard().empty(); });
    EXPECT_EQ(heard(), std::vector<std::string>{"key=x"});
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

// A page lays out in the phone's points whatever the window's size: resized by a person, the
// window draws the screen at its new units, and the page shown is zoomed to them, not left at
// the pixels a point it started with (which laid it out narrower or wider than the screen).
TEST_F(DesktopPagesTest, APageInAResizedWindowStillLaysOutInThePhonesPoints) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    testsupport::CommunitySite site;
    site.addPage("following.php", "Measuring",
                 "<script>function tell() { fetch('/width.php?w=' + innerWidth); }"
                 " tell(); addEventListener('resize', tell);</script>");
    prepare(site);
    WindowedProgram app(folder_.path(), {});
    std::string window = openSocial(app, "Measuring");
    ASSERT_FALSE(window.empty());
    const auto width = [&] {
        const auto told = site.lastRequest("/width.php");
        return told ? told->query : std::string();
    };
    dumpWhen(app, [&](const std::string&) { return width() == "w=375"; });
    ASSERT_EQ(width(), "w=375") << "at the window's first size";
    // Dragged smaller by its corner, as a person would: 0.8 pixels a point less.
    ASSERT_EQ(shell("xdotool windowsize " + window + " 450 800").status, 0);
    std::string widths;
    dumpWhen(app, [&](const std::string&) {
        widths.clear();
        for (const auto& request : site.requests())
            if (request.path == "/width.php") widths += request.query + " ";
        return site.requests().back().path == "/width.php" && width() == "w=375" &&
               std::count(widths.begin(), widths.end(), '=') > 1;
    });
    EXPECT_EQ(width(), "w=375") << "the widths told: " << widths;
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace desktoppages

namespace desktoppages {

// In an outside site opened from the community's page, the desktop's back and forward go through
// what the person opened: Alt with the arrows, BackSpace (not while typing in a field) and the
// mouse's side buttons, as the window delivers them to the page.
TEST_F(DesktopPagesTest, AnOutsideSiteGoesBackAndForwardByTheKeysAndTheMouseButtons) {
    VirtualDisplay display;
    ASSERT_TRUE(display.ok()) << "no virtual display started";
    testsupport::CommunitySite site;
    testsupport::LocalHttpServer outside;
    const std::string block = "display:block; width:150px; height:60px; margin:20px; border:0; ";
    outside.serve("/one.html",
                  "<html><head><title>One</title></head><body style='margin:0'>"
                  "<a href='two.html' style='" + block + "background:rgb(0,0,255)'></a></body></html>",
                  200, "text/html");
    // Its field shows what is typed in it in the title.
    outside.serve("/two.html",
                  "<html><head><title>Two</title></head><body style='margin:0'>"
                  "<input style='" + block + "background:rgb(0,255,0); font-size:20px' oninput=\"document.title = 'Two:' + this.value\">"
                  "</body></html>",
                  200, "text/html");
    const std::string link = "http://localhost:" + std::to_string(outside.port()) + "/one.html";
    site.addPage("following.php", "Linking", "<a href=\"" + link + "\" style=\"" + block + "background:rgb(0,0,255)\"></a>");
    prepare(site);
    WindowedProgram app(folder_.path(), {});
    std::string window = openSocial(app, "Linking");
    ASSERT_FALSE(window.empty());
    const auto shot = folder_.path() / "outside.png";
    auto shows = [&](int x, int y, uint32_t colour) {
        return screenshotUntil(app.progress(), "root", shot, [&](const Picture& s) -> std::optional<int> {
                   return s.at(x, y) == colour ? std::optional<int>(1) : std::nullopt;
               }).has_value();
    };
    // The community's page lies 200 pixels down, the browser's page 128: two pixels a point.
    ASSERT_TRUE(shows(150, 300, 0x0000FF)) << "the link never showed";
    ASSERT_EQ(clickInWindow(window, 150, 300), 0);
    ASSERT_FALSE(dumpShowing(app, "title=\"One\"").empty()) << app.output();
    ASSERT_TRUE(shows(150, 228, 0x0000FF)) << "the outside page never showed";
    ASSERT_EQ(clickInWindow(window, 150, 228), 0);
    ASSERT_FALSE(dumpShowing(app, "title=\"Two\"").empty()) << app.output();
    ASSERT_TRUE(shows(150, 228, 0x00FF00)) << "the second page never showed";

    const struct {
        std::string name, xdotool, title;
    } steps[] = {
        {"Alt+Left", "key alt+Left", "One"},       {"Alt+Right", "key alt+Right", "Two"},
        {"BackSpace", "key BackSpace", "One"},     {"the mouse's forward button", "click 9", "Two"},
        {"the mouse's back button", "click 8", "One"}, {"Alt+Right again", "key alt+Right", "Two"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        ASSERT_EQ(shell("xdotool mousemove --window " + window + " 400 700 " + step.xdotool).status, 0);
        EXPECT_FALSE(dumpShowing(app, "title=\"" + step.title + "\"").empty()) << app.output();
    }
    // Typing in the field, BackSpace deletes there: the page stays.
    ASSERT_TRUE(shows(150, 228, 0x00FF00));
    ASSERT_EQ(clickInWindow(window, 150, 228), 0);
    ASSERT_EQ(shell("xdotool type x").status, 0);
    ASSERT_FALSE(dumpShowing(app, "title=\"Two:x\"").empty()) << app.output();
    ASSERT_EQ(shell("xdotool key BackSpace type y").status, 0);
    EXPECT_FALSE(dumpShowing(app, "title=\"Two:y\"").empty()) << app.output();
    keepForPeople(shot, "desktop-outside-history.png");
    ASSERT_EQ(shell("xdotool key ctrl+q").status, 0);
    EXPECT_EQ(app.wait(), 0) << app.errors();
}

} // namespace desktoppages
