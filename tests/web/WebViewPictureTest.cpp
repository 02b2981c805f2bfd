// A page shown as a picture (the TTC chart preview): which fingers reach it.
#include <gtest/gtest.h>

#include "platform/ui/Application.h"
#include "platform/ui/WebView.h"
#include "platform/web/FakeWebView.h"
#include "tests/support/UITest.h"

namespace {

// Drives a web page element over a fake engine and checks which finger phases the engine hears as
// the touch switches of the element and its holder, and the scroll switch, vary. SetUp installs a
// factory that stores the engine it makes in `fake`, so after a page is made `fake` is that page's
// engine, with a pointer list of its own. The test loads a page, sets the switches, sends touches
// straight to the element and compares the phases recorded.
class WebViewPictureTest : public testsupport::UITest {
protected:
    void SetUp() override {
        ui::WebView::setEngineFactory([this](ui::Size) {
            fake = std::make_shared<web::FakeWebView>();
            return fake;
        });
    }
    // The factory captures this fixture and is set through a static call, so it must be gone
    // before the fixture is destroyed.
    void TearDown() override { ui::WebView::setEngineFactory(nullptr); }
    std::shared_ptr<web::FakeWebView> fake;
};

TEST_F(WebViewPictureTest, OnlyTheFingersTheElementAllowsReachThePage) {
    struct Case {
        const char* name;
        bool elementTakesTouches;
        bool holderTakesTouches;
        bool scrolls;
        std::vector<web::PointerPhase> reaching;
    };
    using P = web::PointerPhase;
    const std::vector<Case> cases = {
        {"all on", true, true, true, {P::Down, P::Move, P::Up}},
        // The engine hears the drag as the page's pointer events instead of scrolling.
        {"no scrolling: a drag reaches the page", true, true, false, {P::Down, P::Move, P::Up}},
        {"element off", false, true, true, {}},
        {"holder off", true, false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto screen = std::make_shared<ui::ViewController>();
        auto holder = std::make_shared<ui::View>(ui::Rect{0, 100, 320, 200});
        auto page = std::make_shared<ui::WebView>(ui::Rect{10, 10, 300, 120});
        holder->addSubview(page);
        screen->view()->addSubview(holder);
        show(screen);
        page->loadHTMLString("<p>chart</p>", folder_.path());
        runLoop();
        page->setUserInteractionEnabled(c.elementTakesTouches);
        holder->setUserInteractionEnabled(c.holderTakesTouches);
        page->setScrollEnabled(c.scrolls);
        // The scroll switch has no part in this: a page that does not scroll still takes input.
        EXPECT_EQ(page->takesInput(), c.elementTakesTouches && c.holderTakesTouches);

        // Sent to the element itself, as a touch that began before the change would be.
        const ui::Point at = page->convertToWindow({40, 50});
        auto touch = [](ui::Point p) { return std::vector<ui::Touch>{ui::Touch{p}}; };
        ui::ViewEvents::touchesBegan(*page, touch(at));
        // The finger moves 20 points up, from (40, 50) to (40, 30) in the page, which stays inside
        // its 300 by 120 frame.
        ui::ViewEvents::touchesMoved(*page, touch({at.x, at.y - 20}));
        ui::ViewEvents::touchesEnded(*page, touch({at.x, at.y - 20}));
        std::vector<P> phases;
        for (auto& p : fake->pointers) phases.push_back(p.phase);
        EXPECT_EQ(phases, c.reaching);
    }
}

} // namespace
