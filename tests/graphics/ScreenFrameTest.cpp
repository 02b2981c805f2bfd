#include <gtest/gtest.h>

#include <cairo.h>

#include <cstring>
#include <functional>
#include <string>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Application.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Window.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

// A view whose drawing follows a number it is given, as custom views draw their own state; it
// counts the times it is drawn.
class Gauge : public View {
public:
    Gauge(const Rect& frame, const Color& color, double level) : View(frame), color(color), level(level) {}
    Color color;
    double level;
    int draws = 0;
    void draw(DrawingContext& ctx, const Rect&) override {
        ++draws;
        ctx.setFillColor(color);
        ctx.fillRect({0, 0, bounds().width * level, bounds().height});
    }
};

gfx::ImageRef picture(const Color& color) {
    return gfx::Image::draw({40, 40}, 2, [&](DrawingContext& ctx) {
        ctx.setFillColor(color);
        ctx.fillEllipse({0, 0, 40, 40});
    });
}

// The screen drawn from scratch, without the kept start of the last one.
gfx::ImageRef drawnAnew() {
    return gfx::Image::draw(Screen::bounds().size(), Screen::scale(), [](DrawingContext& ctx) { gfx::drawScreen(ctx); });
}

bool samePixels(const gfx::Image& a, const gfx::Image& b) {
    if (a.pixelWidth() != b.pixelWidth() || a.pixelHeight() != b.pixelHeight()) return false;
    cairo_surface_t* x = a.surface();
    cairo_surface_t* y = b.surface();
    const int stride = cairo_image_surface_get_stride(x);
    if (stride != cairo_image_surface_get_stride(y)) return false;
    return std::memcmp(cairo_image_surface_get_data(x), cairo_image_surface_get_data(y),
                       static_cast<size_t>(stride) * a.pixelHeight()) == 0;
}

// A screen of pictures, texts and drawn views over a background, each of which a case changes.
class ScreenFrameTest : public uitest::UITest {
public:
    // A new screen in a window of its own, in place of the last one.
    void build() {
        if (window_) Application::shared().removeWindow(window_.get());
        auto screen = std::make_shared<ViewController>();
        window_ = show(screen);
        View& root = *screen->view();
        root.setBackgroundColor(Color::rgb(230, 230, 240));
        backdrop_ = std::make_shared<ImageView>(picture(Color::rgb(40, 120, 200)));
        backdrop_->setFrame({0, 20, 320, 200});
        root.addSubview(backdrop_);
        panel_ = std::make_shared<View>(Rect{20, 240, 280, 200});
        panel_->setBackgroundColor(Color::whiteColor());
        root.addSubview(panel_);
        label_ = std::make_shared<Label>(Rect{10, 10, 260, 30});
        label_->setText("Day 12 of your cycle");
        panel_->addSubview(label_);
        gauge_ = std::make_shared<Gauge>(Rect{10, 50, 260, 20}, Color::rgb(200, 40, 40), 0.25);
        panel_->addSubview(gauge_);
        icon_ = std::make_shared<ImageView>(picture(Color::rgb(20, 160, 60)));
        icon_->setHighlightedImage(picture(Color::rgb(160, 20, 160)));
        icon_->setFrame({10, 90, 40, 40});
        panel_->addSubview(icon_);
        driver.settle();
    }

    std::shared_ptr<Window> window_;
    std::shared_ptr<ImageView> backdrop_;
    std::shared_ptr<View> panel_;
    std::shared_ptr<Label> label_;
    std::shared_ptr<Gauge> gauge_;
    std::shared_ptr<ImageView> icon_;
};

// A screen that has not changed is taken from the last one; one that has changed shows each
// change as drawing it anew would, whatever the change (the views below are told of nothing
// but what a screen's code sets).
TEST_F(ScreenFrameTest, EveryChangeIsDrawnAndAnUnchangedScreenIsTakenWhole) {
    const struct {
        std::string name;
        std::function<void(ScreenFrameTest&)> change;
    } cases[] = {
        {"a custom view's state, redrawn on request", [](ScreenFrameTest& t) {
             t.gauge_->level = 0.75;
             t.gauge_->setNeedsDisplay();
         }},
        {"a custom view's state, with no request", [](ScreenFrameTest& t) { t.gauge_->level = 0.5; }},
        {"a label's text", [](ScreenFrameTest& t) { t.label_->setText("Day 13 of your cycle"); }},
        {"a label's colour", [](ScreenFrameTest& t) { t.label_->setTextColor(Color::rgb(200, 0, 0)); }},
        {"a picture", [](ScreenFrameTest& t) { t.icon_->setImage(picture(Color::rgb(250, 200, 0))); }},
        {"a picture's highlight", [](ScreenFrameTest& t) { t.icon_->setHighlighted(true); }},
        {"a frame", [](ScreenFrameTest& t) { t.icon_->setFrame({60, 90, 40, 40}); }},
        {"a bounds' origin", [](ScreenFrameTest& t) { t.panel_->setBounds({0, 8, 280, 200}); }},
        {"a transform", [](ScreenFrameTest& t) { t.gauge_->setTransform(Transform::rotation(0.2)); }},
        {"a view hidden", [](ScreenFrameTest& t) { t.label_->setHidden(true); }},
        {"a view's alpha", [](ScreenFrameTest& t) { t.panel_->setAlpha(0.5); }},
        {"an animation's changes", [](ScreenFrameTest& t) {
             Animation::animate(0.3, [&] { t.icon_->setAlpha(0.4); });
         }},
        {"a background colour", [](ScreenFrameTest& t) { t.panel_->setBackgroundColor(Color::rgb(250, 240, 200)); }},
        {"a border and corners", [](ScreenFrameTest& t) {
             t.panel_->setBorderWidth(2);
             t.panel_->setCornerRadius(12);
         }},
        {"clipping", [](ScreenFrameTest& t) {
             t.panel_->setClipsToBounds(true);
             t.gauge_->setFrame({200, 50, 260, 20});
         }},
        {"a subview added", [](ScreenFrameTest& t) {
             auto v = std::make_shared<View>(Rect{100, 100, 50, 50});
             v->setBackgroundColor(Color::rgb(0, 0, 0));
             t.panel_->addSubview(v);
         }},
        {"a subview removed", [](ScreenFrameTest& t) { t.icon_->removeFromSuperview(); }},
        {"subviews reordered", [](ScreenFrameTest& t) {
             t.icon_->setFrame({10, 10, 40, 40});
             t.panel_->sendSubviewToBack(t.icon_.get());
         }},
        {"a change under everything else", [](ScreenFrameTest& t) {
             t.backdrop_->setImage(picture(Color::rgb(200, 120, 40)));
         }},
        {"the status bar's minute", [](ScreenFrameTest&) {
             foundation::Clock::setWall(foundation::Clock::now().addingTimeInterval(60));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        gfx::renderScreen();
        const size_t reused = gfx::reusedScreenFrames();
        auto before = gfx::renderScreen();
        EXPECT_EQ(gfx::reusedScreenFrames(), reused + 1) << "an unchanged screen is taken from the last one";
        EXPECT_TRUE(samePixels(*before, *drawnAnew()));
        EXPECT_FALSE(gfx::screenDiffersFromLast()) << "nothing changed since the last screen";
        c.change(*this);
        driver.settle();
        EXPECT_TRUE(gfx::screenDiffersFromLast()) << "the change is seen before it is drawn";
        auto after = gfx::renderScreen();
        EXPECT_FALSE(gfx::screenDiffersFromLast()) << "once drawn";
        EXPECT_FALSE(samePixels(*after, *before)) << "the change shows";
        EXPECT_TRUE(samePixels(*after, *drawnAnew())) << "as drawn anew";
        // And the changed screen, once kept, is what the next one starts from.
        EXPECT_TRUE(samePixels(*gfx::renderScreen(), *after));
    }
}

} // namespace

namespace {

std::string bytesOf(const gfx::Image& picture) {
    cairo_surface_t* s = picture.surface();
    const auto* data = reinterpret_cast<const char*>(cairo_image_surface_get_data(s));
    return {data, static_cast<size_t>(cairo_image_surface_get_stride(s)) * picture.pixelHeight()};
}

// Frames are drawn on the memory of frames gone by: never on one a taker still holds, whether
// the next frames are taken whole, drawn from a kept start or drawn anew.
TEST_F(ScreenFrameTest, AFrameStillHeldIsNeverDrawnOnAgain) {
    build();
    std::vector<std::pair<gfx::ImageRef, std::string>> held;
    for (int i = 0; i < 24; ++i) {
        if (i % 4 == 1) gauge_->level = 0.04 * i;          // a change after a kept start
        if (i % 6 == 3) backdrop_->setHidden(i % 12 == 3); // one under everything
        if (i == 13) build();                              // another screen
        driver.settle();
        auto frame = gfx::renderScreen();
        ASSERT_TRUE(samePixels(*frame, *drawnAnew())) << "frame " << i;
        if (i % 3 == 0) held.emplace_back(frame, bytesOf(*frame));
    }
    for (size_t i = 0; i < held.size(); ++i) EXPECT_EQ(bytesOf(*held[i].first), held[i].second) << "held frame " << i;
}

// A screen whose view is opaque white, with a counted view in it.
std::shared_ptr<ViewController> countedScreen(std::shared_ptr<Gauge>& counted) {
    auto screen = std::make_shared<ViewController>();
    screen->view()->setBackgroundColor(Color::whiteColor());
    counted = std::make_shared<Gauge>(Rect{20, 100, 200, 60}, Color::rgb(40, 40, 200), 0.5);
    screen->view()->addSubview(counted);
    return screen;
}

// While a screen slides over another, the one under it is drawn only where it shows: hidden
// whole by an opaque screen, it is not drawn at all, and its leaving at the slide's end changes
// nothing shown. Any way the screen on top lets it show through, it is drawn.
TEST_F(ScreenFrameTest, AScreenHiddenUnderTheOneSlidingOverItIsNotDrawn) {
    const struct {
        std::string name;
        std::function<void(View&)> top; // the screen sliding in, as it is during the slide
        bool shows;                     // whether the screen under it shows
    } cases[] = {
        {"an opaque screen", [](View&) {}, false},
        {"a translucent background", [](View& v) { v.setBackgroundColor(Color::white(1, 0.5)); }, true},
        {"a clear background", [](View& v) { v.setBackgroundColor(Color::clear()); }, true},
        {"a screen faded", [](View& v) { v.setAlpha(0.9); }, true},
        {"rounded corners", [](View& v) { v.setCornerRadius(12); }, true},
        {"moved aside", [](View& v) { v.setTransform(Transform::translation(40, 0)); }, true},
        {"narrower", [](View& v) { v.setFrame(v.frame().inset(30, 0)); }, true},
        {"hidden", [](View& v) { v.setHidden(true); }, true},
    };
    // At the phone's scale, and at a window's that puts the screen's edges inside pixels.
    for (const double scale : {Screen::scale(), 1.4633})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name + " at scale " + std::to_string(scale));
            std::shared_ptr<Gauge> below, above;
            auto nav = std::make_shared<NavigationController>(countedScreen(below));
            if (window_) Application::shared().removeWindow(window_.get());
            window_ = show(nav);
            driver.settle();
            gfx::renderScreen(scale);
            auto top = countedScreen(above);
            nav->pushViewController(top, true);
            foundation::RunLoop::main().runUntilIdle();
            ASSERT_TRUE(Animation::isRunning("push"));
            ASSERT_EQ(below->superview()->superview(), nav->view().get()) << "the screen below is there while the slide lasts";
            c.top(*top->view());
            below->draws = 0;
            auto sliding = gfx::renderScreen(scale);
            gfx::renderScreen(scale);
            EXPECT_EQ(below->draws > 0, c.shows) << "the screen below drawn " << below->draws << " times in two frames";
            auto anew = gfx::Image::draw(Screen::bounds().size(), scale, [](DrawingContext& ctx) { gfx::drawScreen(ctx); });
            EXPECT_TRUE(samePixels(*sliding, *anew));
            if (c.shows) continue;
            // The slide ends: the screen below leaves the window.
            driver.settle();
            ASSERT_FALSE(Animation::isRunning("push"));
            ASSERT_EQ(below->window(), nullptr);
            EXPECT_FALSE(gfx::screenDiffersFromLast(scale)) << "the slide's end shows nothing new";
            EXPECT_TRUE(samePixels(*gfx::renderScreen(scale), *sliding));
        }
}

} // namespace
