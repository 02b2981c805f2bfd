#include <gtest/gtest.h>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextField.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

class AnimationTest : public uitest::UITest {};

TEST_F(AnimationTest, DelayedCallsAndAnimationsCompleteOnlyWhenTheClockPassesTheirTime) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    bool called = false, finished = false;
    foundation::dispatchAfter(0.25, [&] { called = true; });
    Animation::animate(0.3, [&] { view->setAlpha(0); }, [&](bool done) { finished = done; });
    EXPECT_EQ(view->alpha(), 0); // the model takes the end value at once
    runLoop();
    EXPECT_FALSE(called);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(!Animation::running().empty());
    advance(0.249);
    EXPECT_FALSE(called);
    advance(0.002);
    EXPECT_TRUE(called);
    EXPECT_FALSE(finished);
    advance(0.05);
    EXPECT_TRUE(finished);
    EXPECT_TRUE(Animation::running().empty());
}

TEST_F(AnimationTest, ANamedBlockWithoutADurationTakesTheDefault) {
    bool done = false;
    Animation::begin("Appear");
    Animation::setCompletion([&](bool) { done = true; });
    Animation::commit();
    ASSERT_EQ(Animation::running().size(), 1u);
    EXPECT_EQ(Animation::running()[0].name, "Appear");
    EXPECT_DOUBLE_EQ(Animation::running()[0].duration, 0.2);
    advance(0.19);
    EXPECT_FALSE(done);
    advance(0.02);
    EXPECT_TRUE(done);
    ASSERT_EQ(Animation::log().size(), 2u);
    EXPECT_EQ(Animation::log()[0].event, Animation::Event::Started);
    EXPECT_EQ(Animation::log()[1].event, Animation::Event::Finished);
}

TEST_F(AnimationTest, TheKeyboardAnnouncesItselfWithItsFrames) {
    std::vector<std::string> seen;
    Rect end;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver("", [&](const foundation::Notification& n) {
        if (n.name.find("Keyboard") == std::string::npos) return;
        seen.push_back(n.name);
        if (n.name == KeyboardWillShowNotification) end = Keyboard::frameFromJSON(n.userInfo[KeyboardFrameEndKey]);
    });
    auto field = std::make_shared<TextField>(Rect{0, 100, 200, 30});
    auto root = std::make_shared<ViewController>();
    show(root);
    root->view()->addSubview(field);
    ASSERT_TRUE(driver.tap(*field));
    EXPECT_EQ(end, (Rect{0, 667 - 216, 375, 216}));
    field->resignFirstResponder();
    driver.settle();
    EXPECT_EQ(seen, (std::vector<std::string>{KeyboardWillShowNotification, KeyboardDidShowNotification,
                                              KeyboardWillHideNotification, KeyboardDidHideNotification}));
}

} // namespace
