// Pictures of the panels, the tab bar, styled text and the launch screen as a person sees them.
// Set MENOLIA_SNAPSHOT_DIR to keep the pictures; the checks read a few pixels that show each
// part is drawn where it belongs.

#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "model/SettingKeys.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "shell/SkinSelectViewController.h"
#include "views/MNBadgeLabel.h"
#include "views/MNBorderedCellBackgroundView.h"
#include "views/MNDateMonthYearPickerView.h"
#include "views/MNSplitView.h"
#include "views/MNDatePickerView.h"
#include "views/MNNumericKeyboardView.h"
#include "views/MNTabBarViewController.h"
#include "views/MNValuePickerView.h"
#include "tests/shell/ShellFixture.h"
#include "tests/shell/ShellViewTest.h"

using testsupport::LocalDate;

namespace {

// Writes the screen's picture into MENOLIA_SNAPSHOT_DIR (or `scratch`) and returns it at scale
// 1 (points are pixels).
std::shared_ptr<const gfx::Image> keepScreen(const std::string& name, const std::filesystem::path& scratch) {
    const char* dir = std::getenv("MENOLIA_SNAPSHOT_DIR");
    std::filesystem::path folder = dir && *dir ? std::filesystem::path(dir) : scratch;
    std::filesystem::create_directories(folder);
    EXPECT_TRUE(gfx::snapshotScreen(folder / (name + ".png")));
    return gfx::renderScreen(1);
}

bool near(const ui::Color& a, const ui::Color& b, double tolerance = 0.03) {
    return std::abs(a.red - b.red) < tolerance && std::abs(a.green - b.green) < tolerance &&
           std::abs(a.blue - b.blue) < tolerance;
}

class ViewSnapshotTest : public shelltest::ShellViewTest {
protected:
    std::shared_ptr<const gfx::Image> snap(const std::string& name) {
        driver.settle();
        return keepScreen(name, folder_.path());
    }
};

TEST_F(ViewSnapshotTest, DatePanels) {
    ui::View& host = showHost();
    auto plain = std::make_shared<MNDatePickerView>("Period Ends", LocalDate(2018, 4, 2), 1, false, nullptr);
    plain->showInView(host, 49);
    auto img = snap("date-panel-plain");
    const int top = 667 - 310;
    EXPECT_TRUE(near(img->pixelAt(187, top + 40), ui::Color::rgb(191, 193, 199))) << "the grey top bar";
    EXPECT_TRUE(near(img->pixelAt(2, 667 - 10), ui::Color::whiteColor())) << "the white inset strip";
    plain->removeFromSuperview();

    auto skinned = std::make_shared<MNDatePickerView>("Period Starts", LocalDate(2018, 4, 2), nullptr);
    skinned->showInView(host, 49);
    img = snap("date-panel-skinned");
    // The skin's top bar is green, not the plain grey.
    ui::Color bar = img->pixelAt(187, top + 40);
    EXPECT_GT(bar.green, bar.red + 0.1);
}

TEST_F(ViewSnapshotTest, ValueAndMonthYearPanels) {
    ui::View& host = showHost();
    auto values = std::make_shared<MNValuePickerView>(
        std::vector<std::string>{"21 days", "22 days", "23 days", "24 days", "25 days", "26 days", "27 days",
                                 "28 days", "29 days", "30 days"},
        7, nullptr);
    values->showInView(host);
    auto img = snap("value-panel");
    EXPECT_TRUE(near(img->pixelAt(100, 667 - 261 + 20), ui::Color::rgb(191, 193, 199)));
    values->removeFromSuperview();

    auto monthYear = std::make_shared<MNDateMonthYearPickerView>(4, 2018, nullptr);
    monthYear->showInView(host);
    snap("month-year-panel");
}

TEST_F(ViewSnapshotTest, Keypad) {
    ui::View& host = showHost();
    auto keypad = std::make_shared<MNNumericKeyboardView>("98.6", nullptr);
    keypad->showInView(host);
    auto img = snap("keypad");
    EXPECT_TRUE(near(img->pixelAt(2, 667 - 265 + 2), ui::Color::rgb(209, 213, 218))) << "the keypad's background";
    // A white key face in the first row.
    EXPECT_TRUE(near(img->pixelAt(40, 667 - 265 + 70), ui::Color::whiteColor()));
}

TEST_F(ViewSnapshotTest, TabBar) {
    auto container = std::make_shared<MNTabBarViewController>();
    std::vector<std::shared_ptr<ui::ViewController>> children;
    for (const char* title : {"Cycles", "Periods", "Moods", "Temperature", "Weight", "Symptoms"}) {
        auto child = std::make_shared<ui::ViewController>();
        child->setTitle(title);
        children.push_back(child);
    }
    container->setViewControllers(children);
    container->setTitle("Charts");
    // The bar takes the skin's colour through the appearance settings, as in the application.
    foundation::UserDefaults::standard().setString(Skin_type_key, "Menolia Original");
    MNSkin::loadNavBarColor();
    MNSkin::applySkinToAppearanceProxies();
    auto nav = std::make_shared<ui::NavigationController>();
    nav->setViewControllers({container});
    show(nav);
    auto img = snap("tab-bar");
    // The strip continues the bar's colour, with no line between them.
    const int stripTop = 20 + 44;
    EXPECT_TRUE(near(img->pixelAt(370, stripTop - 1), ui::Color{0.2, 0.6863, 0.8941, 1}));
    EXPECT_TRUE(near(img->pixelAt(370, stripTop + 5), ui::Color{0.2, 0.6863, 0.8941, 1}));
    // The white selection bar under the first tab, and white content below the strip.
    EXPECT_TRUE(near(img->pixelAt(20, stripTop + 38), ui::Color::whiteColor()));
    EXPECT_TRUE(near(img->pixelAt(200, stripTop + 80), ui::Color::whiteColor()));
}

TEST_F(ViewSnapshotTest, SkinScreenWithItsPreview) {
    foundation::UserDefaults::standard().setString(Skin_type_key, "Nature Girl");
    MNSkin::loadNavBarColor();
    MNSkin::applySkinToAppearanceProxies();
    auto nav = std::make_shared<ui::NavigationController>(std::make_shared<ui::ViewController>());
    show(nav);
    auto screen = std::make_shared<SkinSelectViewController>();
    nav->pushViewController(screen, false);
    driver.settle();
    ASSERT_TRUE(driver.tapRow(0, 0));
    driver.wait(0.5);
    auto img = snap("skin-screen");
    // The preview covers the list in the middle of the screen.
    ui::Color middle = img->pixelAt(187, 300);
    EXPECT_FALSE(near(middle, ui::Color::whiteColor()));
}

// Data for the split view picture.
class TwoItems : public MNSplitViewDelegate {
public:
    long numberOfItemsInSplitView(MNSplitView&) override { return 2; }
    std::string splitView(MNSplitView&, long i) override { return i == 0 ? "Today" : "This Week"; }
    std::shared_ptr<ui::View> splitViewViewForItemAtIndex(MNSplitView&, long i) override {
        auto v = std::make_shared<ui::View>();
        v->setBackgroundColor(i == 0 ? ui::Color::rgb(250, 240, 245) : ui::Color::rgb(240, 245, 250));
        return v;
    }
};

TEST_F(ViewSnapshotTest, SharedViews) {
    ui::View& host = showHost();
    host.setBackgroundColor(ui::Color::groupTableBackground());
    auto split = std::make_shared<MNSplitView>(ui::Rect{10, 40, 355, 200});
    auto items = std::make_shared<TwoItems>();
    split->setDelegate(items);
    split->setFillColor(ui::Color::rgb(250, 240, 245));
    host.addSubview(split);
    split->reloadData();
    int y = 260;
    for (int style : {1, 0, 2, 3}) {
        auto box = std::make_shared<MNBorderedCellBackgroundView>(ui::Rect{10, double(y), 355, 44});
        box->setBgStyle(style);
        host.addSubview(box);
        y += style == 2 ? 64 : 44;
    }
    auto badge = std::make_shared<MNBadgeLabel>(ui::Rect{330, 540, 0, 0});
    badge->setText("3");
    badge->resize();
    host.addSubview(badge);
    driver.runLoop();
    auto img = snap("shared-views");
    EXPECT_TRUE(near(img->pixelAt(badge->frame().midX(), badge->frame().midY()), ui::Color::redColor(), 0.1));
}

// A legend's disclaimer: a paragraph at one and a half times the line height whose second
// part is italic.
TEST_F(ViewSnapshotTest, ItalicRangeAndWiderLineSpacing) {
    ui::View& host = showHost();
    const std::string plain = "Forecasts are estimates and may not be accurate. ";
    const std::string slanted = "They should not be used to prevent an unwanted pregnancy.";
    const ui::Font font = ui::Font::systemFont(15);
    auto make = [&](bool italic, double multiple) {
        ui::AttributedString text(plain + slanted);
        ui::TextAttributes paragraph;
        gfx::ParagraphStyle style;
        style.lineHeightMultiple = multiple;
        paragraph.paragraphStyle = style;
        text.addAttributes({0, text.text().size()}, paragraph);
        if (italic) {
            ui::TextAttributes face;
            face.font = ui::Font::italicSystemFont(15);
            text.addAttributes({plain.size(), slanted.size()}, face);
        }
        auto label = std::make_shared<ui::Label>(ui::Rect{20, 40, 200, 0});
        label->setFont(font);
        label->setNumberOfLines(0);
        label->setAttributedText(text);
        label->setFrame({20, 40, 200, label->sizeThatFits({200, 0}).height});
        return label;
    };
    auto upright = make(false, 1.5);
    auto italic = make(true, 1.5);
    // The same text at the font's own line height is a third shorter.
    auto tight = make(true, 0);
    const double lines = std::round(tight->frame().height / font.lineHeight());
    EXPECT_GE(lines, 4);
    EXPECT_NEAR(italic->frame().height, std::ceil(lines * font.lineHeight() * 1.5), 0.01);
    EXPECT_EQ(upright->frame().height, italic->frame().height);

    host.addSubview(upright);
    auto straight = snap("text-upright");
    upright->removeFromSuperview();
    host.addSubview(italic);
    auto img = snap("text-italic-line-spacing");

    // The two pictures differ only where the italic part is drawn: never on the first line,
    // which is all upright, and on the italic lines in many places.
    gfx::TextLayout layout(italic->attributedText().value(), italic->textStyle(font), 200, 0);
    const gfx::Rect onScreen = italic->convert(italic->bounds(), nullptr);
    const int top = static_cast<int>(onScreen.y + layout.rectForRange({plain.size(), 1}).y);
    int before = 0, within = 0;
    for (int y = static_cast<int>(onScreen.y); y < static_cast<int>(onScreen.maxY()); ++y)
        for (int x = static_cast<int>(onScreen.x); x < static_cast<int>(onScreen.maxX()); ++x)
            if (!near(img->pixelAt(x, y), straight->pixelAt(x, y), 0.02)) (y < top ? before : within)++;
    EXPECT_EQ(before, 0);
    EXPECT_GT(within, 200);
}

// The launch screen shows the launch picture until the launch stage has run.
class LaunchScreenSnapshotTest : public shelltest::ShellTest {};

TEST_F(LaunchScreenSnapshotTest, ShowsTheLaunchPicture) {
    ASSERT_TRUE(ui::Image::named("Default-568h@2x.png")) << "drawn by the artwork program at build time";
    EXPECT_EQ(ui::Image::named("Default-568h@2x.png")->size(), (ui::Size{320, 568}));
    delegate_ = std::make_shared<MenoliaAppDelegate>();
    ui::Application::shared().setDelegate(delegate_);
    ui::Application::shared().launch();
    driver.settle();
    ASSERT_EQ(driver.visibleViewController()->className(), "MNStartupViewController");
    auto img = keepScreen("launch-screen", folder_.path());
    // Not the blank white of a missing picture: a soft tint at the top and bottom, the moon in
    // the middle, the name's ink below it.
    const ui::Color topTint = img->pixelAt(187, 30);
    EXPECT_FALSE(near(topTint, ui::Color::whiteColor(), 0.02));
    EXPECT_GT(topTint.red, topTint.green);
    const ui::Color bottomTint = img->pixelAt(187, 650);
    EXPECT_GT(bottomTint.blue, bottomTint.green);
    const ui::Color moon = img->pixelAt(130, 300);
    EXPECT_GT(moon.red, moon.blue + 0.1);
    int ink = 0;
    for (int y = 370; y < 420; ++y)
        for (int x = 90; x < 290; ++x)
            if (img->pixelAt(x, y).green < 0.45) ++ink;
    EXPECT_GT(ink, 300);
}

} // namespace
