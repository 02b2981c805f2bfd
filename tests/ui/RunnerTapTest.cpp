// The runner's taps wait briefly for what a screen brings up a moment later, as a person waits
// to see it: arrows that come back once a page is drawn are tapped in a run without waits.

#include <gtest/gtest.h>

#include <sstream>

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Button.h"
#include "platform/ui/Script.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

// Pages with a "<" arrow that is hidden while a page is drawn and comes back a moment later.
struct ArrowPager : ViewController {
    static constexpr double kArrowDelay = 0.25;
    int page = 0;
    std::shared_ptr<Button> arrow;

    void viewDidLoad() override {
        arrow = Button::make(ButtonType::Custom, {0, 80, 80, 44});
        arrow->setAccessibilityLabel("<");
        arrow->addTarget(this, &ArrowPager::turn, ControlEvent::TouchUpInside);
        view()->addSubview(arrow);
        drawPage();
    }
    void turn() {
        ++page;
        drawPage();
    }
    void drawPage() {
        arrow->setHidden(true);
        Weak<ArrowPager> self(this);
        foundation::dispatchAfter(kArrowDelay, [self] {
            if (auto p = self.get()) p->arrow->setHidden(false);
        });
    }
};

class RunnerTapTest : public uitest::UITest {};

TEST_F(RunnerTapTest, TapsInARowWaitForAnArrowThatComesBackOnceThePageIsDrawn) {
    auto pager = std::make_shared<ArrowPager>();
    show(pager);
    std::ostringstream out, err;
    ScriptRunner runner(driver, out, err);
    EXPECT_EQ(runner.run("tap \"<\"; tap \"<\"; tap \"<\""), 0) << err.str();
    EXPECT_EQ(pager->page, 3);
    // What never comes is still said to be missing.
    EXPECT_EQ(runner.run("tap \">\""), 1);
    EXPECT_NE(err.str().find("no view shows \">\""), std::string::npos) << err.str();
}

} // namespace
