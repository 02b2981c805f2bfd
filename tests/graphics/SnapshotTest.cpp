/*
 * Draws small view trees and whole screens into images, then checks single pixels of known colour
 * or the texts reported while drawing. Positions given to pixelAt are pixels, so a point in a view
 * is multiplied by the scale of the rendering before it is looked up. The screen tests put a
 * controller in a window with show, then render whatever is on screen. The wall clock, locale,
 * appearance settings and text placement hook are reached through static or free functions and not
 * through the views, so each test sets them before the rendering that should reflect them.
 */
#include <gtest/gtest.h>

#include "platform/ui/Snapshot.h"

#include "platform/foundation/Clock.h"
#include "platform/foundation/Locale.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Switch.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

class SnapshotTest : public uitest::UITest {};

TEST_F(SnapshotTest, AViewTreeIsDrawnWithItsColoursCornersAndAlpha) {
    auto root = std::make_shared<View>(Rect{0, 0, 100, 50});
    root->setBackgroundColor(Color::rgb(255, 0, 0));
    auto child = std::make_shared<View>(Rect{50, 0, 50, 50});
    child->setBackgroundColor(Color::rgb(0, 0, 255));
    root->addSubview(child);
    auto hidden = std::make_shared<View>(Rect{0, 0, 10, 10});
    hidden->setBackgroundColor(Color::black());
    hidden->setHidden(true);
    root->addSubview(hidden);
    auto img = gfx::renderView(*root, 1);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 100);
    EXPECT_EQ(img->pixelHeight(), 50);
    // This pixel also lies inside the hidden black 10 by 10 view, so red here proves that hidden
    // views are left out.
    EXPECT_EQ(img->pixelAt(5, 5), Color::rgb(255, 0, 0));
    EXPECT_EQ(img->pixelAt(75, 25), Color::rgb(0, 0, 255));
    child->setAlpha(0.5);
    root->setCornerRadius(20);
    img = gfx::renderView(*root, 2);
    EXPECT_EQ(img->pixelWidth(), 200);
    // At scale 2 this pixel is the point (75, 25), inside the child. Its blue at alpha 0.5 over
    // the root's red gives half of each.
    Color mixed = img->pixelAt(150, 50);
    EXPECT_NEAR(mixed.red, 0.5, 0.02);
    EXPECT_NEAR(mixed.blue, 0.5, 0.02);
    EXPECT_LT(img->pixelAt(0, 0).alpha, 0.1); // the rounded corner is cut away
}

TEST_F(SnapshotTest, TheScreenShowsTheStatusBarAndANavigationBar) {
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("Settings");
    show(std::make_shared<NavigationController>(screen));
    auto path = folder_.path() / "screen.png";
    // Goes through a file and back, so the checks below are made on what was written to disk.
    ASSERT_TRUE(gfx::snapshotScreen(path));
    auto img = gfx::Image::fromFile(path);
    ASSERT_TRUE(img);
    EXPECT_EQ(img->pixelWidth(), 750);
    EXPECT_EQ(img->pixelHeight(), 1334);
    // The bar's light grey behind the title area, white below it.
    Color bar = img->pixelAt(20, 100);
    EXPECT_NEAR(bar.red, 247 / 255.0, 0.02);
    EXPECT_EQ(img->pixelAt(20, 600), Color::whiteColor());
    // Some dark ink of the title and of the clock.
    auto inkIn = [&](int x0, int y0, int x1, int y1) {
        // The upper bounds are exclusive. Red alone tells ink from ground, since the bar's grey is
        // about 0.97 and the limit is 0.3.
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                if (img->pixelAt(x, y).red < 0.3) return true;
        return false;
    };
    // The two boxes share no rows (50 to 119 and 0 to 39), so the title's ink cannot pass for the
    // clock's.
    EXPECT_TRUE(inkIn(250, 50, 500, 120));
    EXPECT_TRUE(inkIn(300, 0, 450, 40));
}

// The status bar's clock is the short time of the desktop's time formats, whatever language
// its texts are in.
TEST_F(SnapshotTest, TheClockIsTheShortTimeOfTheDesktopsTimeFormats) {
    using testsupport::DesktopLanguages;
    struct Case {
        const char* what;
        DesktopLanguages desktop;
        const char* morning;
        const char* evening;
    };
    // The mixed rows are the telling ones: the expected times follow lcTime where it differs from
    // lang, so English texts with German formats give 19:05.
    const Case cases[] = {
        {"plain English", {.lang = "en_US.UTF-8"}, "7:58 AM", "7:05 PM"},
        {"plain German", {.lang = "de_DE.UTF-8"}, "07:58", "19:05"},
        {"English texts, German formats", {.lcTime = "de_DE.UTF-8", .lang = "en_US.UTF-8"}, "07:58", "19:05"},
        {"German texts, English formats", {.lcTime = "en_US.UTF-8", .lang = "de_DE.UTF-8"}, "7:58 AM", "7:05 PM"},
    };
    // Shown once for all cases, so a new time or format has to reach a screen that already exists.
    show(std::make_shared<ViewController>());
    const double barHeight = Screen::statusBarHeight() * Screen::scale();
    // The texts drawn within the status bar, left to right.
    auto barTexts = [&] {
        std::vector<std::string> texts;
        const gfx::TextPlacement tell = [&](const std::string& text, const Rect& onSurface) {
            // Half a pixel of slack allows for rounding at the bar's lower edge; texts reaching
            // further down belong to the screen below.
            if (!onSurface.isEmpty() && onSurface.maxY() <= barHeight + 0.5) texts.push_back(text);
        };
        // The hook is a pointer to a local, so the previous one is put back before this lambda
        // returns.
        const gfx::TextPlacement* before = gfx::setTextPlacement(&tell);
        gfx::renderScreen();
        gfx::setTextPlacement(before);
        return texts;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedDesktopLanguages desktop(c.desktop);
        foundation::Locale::reset();
        foundation::Clock::setWall(testsupport::LocalDate(2024, 3, 1, 7, 58));
        // The whole list is compared, so an extra text in the bar or another drawing order fails
        // too.
        EXPECT_EQ(barTexts(), (std::vector<std::string>{c.morning, "100%"}));
        foundation::Clock::setWall(testsupport::LocalDate(2024, 3, 1, 19, 5));
        EXPECT_EQ(barTexts(), (std::vector<std::string>{c.evening, "100%"}));
    }
    // The last case's desktop languages have gone out of scope by now; a reset inside the loop
    // would still run under them.
    foundation::Locale::reset();
}

} // namespace

namespace {

TEST_F(SnapshotTest, AppearanceSettingsColourTheBarsAndSwitchesThatHaveNoneOfTheirOwn) {
    Appearance::navigationBar().barTintColor = Color::rgb(200, 50, 100);
    Appearance::navigationBar().titleColor = Color::whiteColor();
    Appearance::switchControl().onTintColor = Color::rgb(0, 0, 255);
    auto screen = std::make_shared<ViewController>();
    screen->setTitle("Skin");
    // The frame has no size, yet the track is looked for 4 right of and 15 below its origin: the
    // switch has to bring its own size.
    auto on = std::make_shared<Switch>(Rect{100, 300, 0, 0});
    on->setOn(true);
    screen->view()->addSubview(on);
    auto nav = std::make_shared<NavigationController>(screen);
    nav->navigationBar().setTranslucent(false);
    show(nav);
    auto img = gfx::renderScreen(1);
    Color bar = img->pixelAt(5, 40);
    EXPECT_NEAR(bar.red, 200 / 255.0, 0.02);
    EXPECT_NEAR(bar.green, 50 / 255.0, 0.02);
    // At scale 1 pixels are points: the screen's view starts at 64 and the switch 300 below that,
    // so row 379 is 15 into the switch.
    Color track = img->pixelAt(104, 64 + 300 + 15);
    EXPECT_NEAR(track.blue, 1.0, 0.02);
    EXPECT_NEAR(track.red, 0.0, 0.02);
    // A bar's own colour wins over the appearance setting.
    nav->navigationBar().setBarTintColor(Color::rgb(0, 128, 0));
    // Green was 50/255, about 0.20, and must now be about 0.50, so a bar still in the old colour
    // cannot pass.
    EXPECT_NEAR(gfx::renderScreen(1)->pixelAt(5, 40).green, 128 / 255.0, 0.02);
}

} // namespace
