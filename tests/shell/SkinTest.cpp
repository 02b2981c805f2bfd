/*
 * Tests how skins are read, how a default skin stands in for an unusable one, and how the
 * selection screen switches between them. Most tests turn on the name stored under Skin_type_key:
 * pictures and the launch colour are looked up through it, and a tap on the screen rewrites it. A
 * test that depends on a certain skin therefore stores its name first and builds the screen
 * afterwards. The tests of the preview stop the driver from settling and then step through the
 * animation and its timer with advance(), so their sums of seconds matter.
 */
#include <clocale>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Appearance.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "views/Skin.h"
#include "shell/SkinSelectViewController.h"
#include "tests/shell/ShellViewTest.h"

using foundation::UserDefaults;

namespace {

// Bar colours expected of "Nature Girl" and "Menolia Original". The first is also what the text
// "0.29:0.5:0.0039:1" must read as.
const ui::Color kNatureGirl{0.29f, 0.5f, 0.0039f, 1};
const ui::Color kOriginal{0.2f, 0.6863f, 0.8941f, 1};

class SkinTest : public shelltest::ShellViewTest {
protected:
    UserDefaults& defaults() { return UserDefaults::standard(); }

    // The skin screen pushed over a plain root, as the settings list pushes it.
    std::shared_ptr<SkinSelectViewController> showSkinScreen() {
        // Kept in the fixture because bar() reads it. A second call in one test replaces it, so
        // bar() then speaks of the newer screen.
        nav_ = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
        show(nav_);
        auto screen = std::make_shared<SkinSelectViewController>();
        nav_->pushViewController(screen, false);
        driver.settle();
        return screen;
    }
    // Needs showSkinScreen() first, as nav_ is null until then.
    ui::NavigationBar& bar() { return nav_->navigationBar(); }

    std::shared_ptr<ui::NavigationController> nav_;
};

TEST_F(SkinTest, ColourTextsReadFourNumbersWhateverTheLocale) {
    struct Case {
        const char* text;
        ui::Color color;
    };
    // A part that is no number counts as 0 but keeps its place, so "x:0.5:y:1" still has 0.5 as
    // green and 1 as alpha. A fifth number is ignored.
    const Case cases[] = {
        {"0.29:0.5:0.0039:1", kNatureGirl},
        {"1:0:0.5:0.25", {1, 0, 0.5, 0.25}},
        {"0.5:0.5", {0.5, 0.5, 0, 0}}, // missing numbers count as 0, as a missing key does
        {"", {0, 0, 0, 0}},
        {"x:0.5:y:1", {0, 0.5, 0, 1}},
        {"0.1:0.2:0.3:0.4:0.9", {0.1f, 0.2f, 0.3f, 0.4f}},
    };
    // A null locale only asks for the current one. The answer is copied into a string because the
    // next setlocale call may overwrite the text it points to.
    const char* previous = std::setlocale(LC_NUMERIC, nullptr);
    std::string saved = previous ? previous : "C";
    // German writes a decimal comma, so a reader that follows the locale would stop at the point
    // and take "0.29" for 0.
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    for (const auto& c : cases) EXPECT_EQ(c.color, MNSkin::colorFromString(c.text)) << c.text;
    // The locale belongs to the whole process and would carry over into later tests. The loop uses
    // EXPECT, not ASSERT, so a failed case still gets here.
    std::setlocale(LC_NUMERIC, saved.c_str());
}

TEST_F(SkinTest, EveryShippedSkinHasItsSettingsAndPictures) {
    std::vector<std::string> names = MNSkin::listedNames();
    // Plain alphabetical order. The selection screen shows the same names in another order, with
    // the original last.
    EXPECT_EQ((std::vector<std::string>{"Lavender Bloom", "Menolia Original", "Nature Girl"}), names);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        auto settings = MNSkin::settings(name);
        // ASSERT, because the loop below dereferences the settings.
        ASSERT_TRUE(settings);
        for (const char* key : {topnavbarcolors_key, bottompagetext_key, projectedfontcolor_key, daysleftfontcolor_key,
                                daysleftshadowcolor_key, periodstartfontcolor_key, periodstartshadowcolor_key})
            EXPECT_TRUE(settings->count(key)) << key;
        // picture() takes no skin name and finds the folder through the stored one, so each skin
        // has to be stored before its pictures are asked for.
        defaults().setString(Skin_type_key, name);
        for (const char* picture : {"navbar", "title", "bottombar", "countdown", "background", "daysleft", "topborder",
                                    "bottomborder", "periodstart", "periodstartpressed", "noteunpressed",
                                    "calendarunpressed", "logunpressed", "chartsunpressed", "socialunpressed",
                                    "settingsunpressed", "ovulation", "datepicker", "datepickerpressed"})
            EXPECT_TRUE(MNSkin::picture(picture)) << picture;
        // The preview and the list icon carry the skin's own name, such as "Nature Girl.png" and
        // "Nature Girl icon.png", and so are checked by path and not through picture().
        std::string folder = *MNSkin::folderPath(name);
        EXPECT_TRUE(ui::Image::fromFile(folder + "/" + name + ".png"));
        EXPECT_TRUE(ui::Image::fromFile(folder + "/" + name + " icon.png"));
    }
}

TEST_F(SkinTest, AStoredNameNeverLeavesTheSkinsFolder) {
    // A usable name is a single folder name: empty text, dot names and anything with a slash give
    // no path.
    for (const char* name : {"", ".", "..", "../Skins", "a/b", "/etc"}) EXPECT_FALSE(MNSkin::folderPath(name)) << name;
    defaults().setString(Skin_type_key, "..");
    // A refused stored name gives an empty folder path, and picture lookups then find nothing.
    EXPECT_EQ("", MNSkin::currentFolderPath());
    EXPECT_FALSE(MNSkin::picture("navbar"));
    // Refused although it ends in the name of a shipped skin: settings() applies the same rule to
    // a name passed in directly.
    EXPECT_FALSE(MNSkin::settings("../Skins/Nature Girl"));
}

TEST_F(SkinTest, LaunchColourFallsBackToTheDefaultSkin) {
    defaults().setString(Skin_type_key, "Menolia Original");
    // Loading also remembers the colour, which is why currentNavBarColor() gives the same answer
    // on the next line.
    EXPECT_EQ(kOriginal, MNSkin::loadNavBarColor());
    EXPECT_EQ(kOriginal, MNSkin::currentNavBarColor());
    for (const char* missing : {"Retired Skin", "../Nature Girl"}) {
        // A well-formed name without a skin and a refused name end alike: the default colour is
        // returned and the stored name is rewritten to "Nature Girl", so later lookups agree with
        // the bar.
        defaults().setString(Skin_type_key, missing);
        EXPECT_EQ(kNatureGirl, MNSkin::loadNavBarColor());
        EXPECT_EQ("Nature Girl", defaults().stringForKey(Skin_type_key));
    }
    // The stored skin is "Nature Girl" by now, so finding kOriginal in the proxies shows that they
    // take the remembered colour and not the stored name.
    MNSkin::setCurrentNavBarColor(kOriginal);
    MNSkin::applySkinToAppearanceProxies();
    EXPECT_EQ(kOriginal, ui::Appearance::navigationBar().barTintColor);
    EXPECT_EQ(ui::Color::whiteColor(), ui::Appearance::navigationBar().tintColor);
    EXPECT_EQ(ui::Color::whiteColor(), ui::Appearance::navigationBar().titleColor);
    EXPECT_EQ(kOriginal, ui::Appearance::switchControl().onTintColor);
    EXPECT_EQ(kOriginal, ui::Appearance::tableView().tintColor);
}

TEST_F(SkinTest, ListIsSortedWithTheOriginalLastAndTheCurrentSkinChecked) {
    defaults().setString(Skin_type_key, "Nature Girl");
    auto screen = showSkinScreen();
    EXPECT_EQ("Select Skin", screen->title());
    EXPECT_EQ((std::vector<std::string>{"Lavender Bloom", "Nature Girl", "Menolia Original"}), screen->skins());
    EXPECT_EQ(3, screen->docCounter());
    // "Nature Girl" is second in the screen's order, hence index 1.
    EXPECT_EQ(1, screen->selectedIndex());
    std::string dump = driver.dump();
    EXPECT_NE(dump.find("\"Nature Girl\" checkmark"), std::string::npos) << dump;
    EXPECT_NE(dump.find("Choose a skin"), std::string::npos) << dump;
    auto cell = screen->tableView()->cellForRow({0, 2});
    ASSERT_TRUE(cell);
    ASSERT_TRUE(cell->imageView()->image());
    EXPECT_EQ(2, cell->imageView()->image()->scale()); // the "@2x" icon at scale 2
}

TEST_F(SkinTest, IconsOnAScreenOfScaleThreeAreThePlainFiles) {
    // Set before the screen is built, since its cells choose their icon files by the screen's
    // scale.
    ui::Screen::setScale(3);
    auto screen = showSkinScreen();
    auto cell = screen->tableView()->cellForRow({0, 0});
    ASSERT_TRUE(cell && cell->imageView()->image());
    EXPECT_EQ("Lavender Bloom icon.png", cell->imageView()->image()->name());
}

TEST_F(SkinTest, ChoosingASkinMakesItCurrentAndShowsItsPreviewFor4Seconds) {
    defaults().setString(Skin_type_key, "Nature Girl");
    auto screen = showSkinScreen();
    // Keeps the tap from running the animation to its end, so the state right after the tap can be
    // checked.
    driver.setSettles(false);
    ASSERT_TRUE(driver.tapRow(0, 2)); // Menolia Original
    EXPECT_EQ("Menolia Original", defaults().stringForKey(Skin_type_key));
    EXPECT_TRUE(defaults().boolForKey(didSkinChangeKey));
    EXPECT_EQ(kOriginal, bar().barTintColor());
    EXPECT_EQ(2, screen->selectedIndex());
    // The list and the bar are both locked while the preview is up, so no second skin can be
    // tapped and the screen can't be left by the bar.
    EXPECT_FALSE(screen->tableView()->isUserInteractionEnabled());
    EXPECT_FALSE(bar().isUserInteractionEnabled());
    EXPECT_TRUE(ui::Animation::isRunning("appear"));
    ui::Rect preview = screen->skinPreview()->frame();
    EXPECT_EQ(260, preview.width);
    EXPECT_EQ(390, preview.height);
    // Centred on a screen 375 points wide: x is 57.5.
    EXPECT_EQ((375 - 260) / 2.0, preview.x);
    EXPECT_TRUE(screen->skinPreview()->image());
    EXPECT_EQ(screen->view().get(), screen->skinPreview()->superview());

    // The close button joins the view once the preview has opened, with its corner 15 points left
    // of and above the preview's, here at x = 42.5.
    advance(0.3);
    EXPECT_EQ(screen->view().get(), screen->xButton()->superview());
    EXPECT_EQ(preview.x - 15, screen->xButton()->frame().x);
    EXPECT_EQ(preview.y - 15, screen->xButton()->frame().y);
    // 3.95 s after the tap, just short of the timer's 4 s.
    advance(3.65);
    EXPECT_TRUE(screen->previewTimerRunning());
    EXPECT_EQ(1, screen->xButton()->alpha());
    advance(0.1); // 4 s after the tap the preview starts closing
    EXPECT_FALSE(screen->previewTimerRunning());
    // Alpha and frame already hold the closing animation's end values, while the locks below last
    // until the animation is over.
    EXPECT_EQ(0, screen->xButton()->alpha());
    EXPECT_EQ(10, screen->skinPreview()->frame().width);
    EXPECT_FALSE(screen->tableView()->isUserInteractionEnabled());
    advance(0.24); // 4.29 s
    EXPECT_FALSE(bar().isUserInteractionEnabled());
    advance(0.02); // and touches come back 0.3 s after the closing began
    EXPECT_TRUE(screen->tableView()->isUserInteractionEnabled());
    EXPECT_TRUE(bar().isUserInteractionEnabled());
    EXPECT_EQ(nullptr, screen->skinPreview()->superview());
    EXPECT_EQ(nullptr, screen->xButton()->superview());

    // Back to the skin of the entry: no change for the home screen to pick up.
    ASSERT_TRUE(driver.tapRow(0, 1));
    EXPECT_EQ("Nature Girl", defaults().stringForKey(Skin_type_key));
    EXPECT_FALSE(defaults().boolForKey(didSkinChangeKey));
}

// The preview and its close button lie below the list's header "Choose a skin", which stays
// readable; a short screen gets a smaller preview that still ends on the screen.
TEST_F(SkinTest, ThePreviewAndItsCloseButtonLeaveTheHeaderReadable) {
    for (const ui::Size size : {ui::Size{375, 667}, ui::Size{320, 480}}) {
        SCOPED_TRACE(size.height);
        // Set before the screen is built, so that it is laid out for this size.
        ui::Screen::setSize(size);
        auto screen = showSkinScreen();
        ASSERT_TRUE(driver.tapRow(0, 2));
        advance(0.5);
        ASSERT_EQ(screen->view().get(), screen->xButton()->superview());
        const ui::Rect header = screen->tableView()->rectForHeader(0);
        // The header's rectangle is in the table's coordinates, the preview's and button's frames
        // in those of the screen's view, so it is converted before they are compared.
        const double headerBottom = screen->tableView()->convert(header, screen->view().get()).maxY();
        EXPECT_GE(screen->xButton()->frame().y, headerBottom);
        EXPECT_GE(screen->skinPreview()->frame().y, headerBottom);
        EXPECT_LE(screen->skinPreview()->frame().maxY(), screen->view()->bounds().height);
        const auto flaws = driver.layoutFlaws();
        for (const std::string& flaw : flaws) EXPECT_EQ(flaw.find("Choose a skin"), std::string::npos) << flaw;
        // Ends this round's preview before the next size. 0.31 s outlasts the closing, which takes
        // 0.3 s.
        ASSERT_TRUE(driver.tap(*screen->xButton()));
        advance(0.31);
    }
    ui::Screen::reset();
}

TEST_F(SkinTest, TheCurrentSkinInOtherLetterCaseCountsAsTheSame) {
    defaults().setString(Skin_type_key, "nature GIRL");
    auto screen = showSkinScreen();
    EXPECT_EQ(-1, screen->selectedIndex()); // the listing spells it otherwise
    ASSERT_TRUE(driver.tapRow(0, 1));
    // Names are compared without regard to case, so the tap neither rewrites the stored spelling
    // nor reports a change. The bar is still coloured.
    EXPECT_EQ("nature GIRL", defaults().stringForKey(Skin_type_key));
    EXPECT_FALSE(defaults().boolForKey(didSkinChangeKey));
    EXPECT_EQ(kNatureGirl, bar().barTintColor());
}

TEST_F(SkinTest, TheCloseButtonEndsThePreviewEarly) {
    auto screen = showSkinScreen();
    driver.setSettles(false);
    ASSERT_TRUE(driver.tapRow(0, 0));
    // Long enough for the close button to have appeared, and well before the timer.
    advance(1);
    ASSERT_TRUE(driver.tap(*screen->xButton()));
    EXPECT_FALSE(screen->previewTimerRunning());
    advance(0.31);
    EXPECT_TRUE(screen->tableView()->isUserInteractionEnabled());
    EXPECT_EQ(nullptr, screen->skinPreview()->superview());
    // The timer never fires: nothing closes again at 4 s.
    auto log = ui::Animation::log().size();
    // Goes on to 5.31 s after the tap, past the moment the timer would have fired. An unchanged
    // log means no further animation began.
    advance(4);
    EXPECT_EQ(log, ui::Animation::log().size());
}

TEST_F(SkinTest, LeavingHandsTheBarColourToTheApplication) {
    // Gives the application a known colour, so that leaving without a choice can be seen to keep
    // it.
    MNSkin::setCurrentNavBarColor(kNatureGirl);
    MNSkin::applySkinToAppearanceProxies();
    auto screen = showSkinScreen();
    ASSERT_TRUE(driver.back()); // without a tap: the unchanged colour
    EXPECT_EQ(kNatureGirl, MNSkin::currentNavBarColor());

    auto again = std::make_shared<SkinSelectViewController>();
    nav_->pushViewController(again, false);
    driver.settle();
    ASSERT_TRUE(driver.tapRow(0, 0)); // Lavender Bloom
    // Outlasts the 4 s preview and its 0.3 s closing. Until then the bar takes no touches and the
    // way back is blocked.
    driver.wait(5);
    ASSERT_TRUE(driver.back());
    // The expected colour comes from the skin's own settings, so the test holds if that skin is
    // recoloured.
    ui::Color lavender = *MNSkin::settingsColor("Lavender Bloom", topnavbarcolors_key);
    EXPECT_EQ(lavender, MNSkin::currentNavBarColor());
    // The choice must reach the appearance proxies too, from which bars made later take their
    // colour.
    EXPECT_EQ(lavender, ui::Appearance::navigationBar().barTintColor);
}

} // namespace
