/*
 * Checks transitions, block animations, delayed calls, 3-D turns and the keyboard's notifications
 * against a virtual clock. A transition is registered at once, reported as started at the next
 * turn of the run loop, and reported as finished when advance() or the driver's settle() takes the
 * clock past its end. TransitionRecorder logs these reports with times counted from its own
 * construction, so that whole strings can be compared. Block animations give the model its end
 * value straight away, which is why alpha and pixels are checked before time has passed.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/foundation/Clock.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Animation.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/TextField.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

class AnimationTest : public uitest::UITest {};

// Writes "start KEY @t" and "stop KEY finished|cancelled @t" with the boot clock's time since `t0`.
class TransitionRecorder : public AnimationDelegate {
public:
    explicit TransitionRecorder(std::string name) : name_(std::move(name)), t0_(foundation::Clock::bootTime()) {}
    void animationDidStart(const Transition&) override { log.push_back("start " + name_ + " @" + now()); }
    void animationDidStop(const Transition&, bool finished) override {
        log.push_back("stop " + name_ + (finished ? " finished @" : " cancelled @") + now());
    }
    std::vector<std::string> log;

private:
    std::string now() const {
        char buf[16];
        // Rounding to hundredths keeps floating-point error out of the compared strings. snprintf
        // cuts a longer text at 15 characters and still ends it with a null.
        std::snprintf(buf, sizeof buf, "%.2f", foundation::Clock::bootTime() - t0_);
        return buf;
    }
    std::string name_;
    double t0_;
};

Transition transition(TransitionType type, TransitionSubtype subtype, double duration, AnimationDelegate* delegate) {
    Transition t;
    t.type = type;
    t.subtype = subtype;
    t.duration = duration;
    t.delegate = delegate;
    return t;
}

TEST_F(AnimationTest, TransitionsReportStartAndStopOnTheVirtualClock) {
    auto fading = std::make_shared<View>(Rect{0, 0, 100, 100});
    auto pushing = std::make_shared<View>(Rect{0, 100, 100, 100});
    TransitionRecorder fade("fade"), push("push");
    int closureStops = 0;
    // Keeps the default type and duration; the stop at 0.25 below is what pins the default
    // duration.
    Transition f;
    f.delegate = &fade;
    // Adds the flag as 0 or 1, so a cancelled stop would leave the count at 0 and a second
    // finished one would make it 2.
    f.onStop = [&](bool finished) { closureStops += finished; };
    fading->addAnimation(f, "transitionViewAnimation");
    Transition p = transition(TransitionType::Push, TransitionSubtype::FromRight, 0.35, &push);
    pushing->addAnimation(p, "transitionViewAnimation");
    ASSERT_NE(pushing->animationForKey("transitionViewAnimation"), nullptr);
    EXPECT_EQ(pushing->animationForKey("transitionViewAnimation")->subtype, TransitionSubtype::FromRight);
    EXPECT_TRUE(fade.log.empty()); // the start is reported at the next turn of the loop
    runLoop();
    EXPECT_EQ(fade.log, (std::vector<std::string>{"start fade @0.00"}));
    advance(0.24);
    EXPECT_EQ(fade.log.size(), 1u);
    // The clock reaches 0.26, past the end at 0.25. The stop is stamped with the time it was due,
    // not with where the advance ended.
    advance(0.02);
    EXPECT_EQ(fade.log, (std::vector<std::string>{"start fade @0.00", "stop fade finished @0.25"}));
    EXPECT_EQ(closureStops, 1);
    EXPECT_EQ(push.log, (std::vector<std::string>{"start push @0.00"}));
    // A finished transition takes itself out of the view's keys, with no call to removeAnimation.
    EXPECT_TRUE(fading->animationKeys().empty());
    advance(0.1);
    EXPECT_EQ(push.log, (std::vector<std::string>{"start push @0.00", "stop push finished @0.35"}));
    EXPECT_TRUE(pushing->animationKeys().empty());
}

TEST_F(AnimationTest, ATransitionRemovedOrReplacedEarlyStopsUnfinished) {
    auto view = std::make_shared<View>(Rect{0, 0, 100, 100});
    // Built at the same clock time, so their logs share one scale: 0.1 and then 1 second make
    // 1.10, and the third ends 0.25 later at 1.35.
    TransitionRecorder first("first"), second("second"), third("third");
    view->addAnimation(transition(TransitionType::Push, TransitionSubtype::FromLeft, 0.25, &first), "k");
    runLoop();
    advance(0.1);
    // The cancelled stop is reported during this call; the check after it does not turn the loop
    // first.
    view->removeAnimation("k");
    EXPECT_EQ(first.log, (std::vector<std::string>{"start first @0.00", "stop first cancelled @0.10"}));
    EXPECT_EQ(view->animationForKey("k"), nullptr);
    EXPECT_TRUE(Animation::running().empty());
    advance(1);
    EXPECT_EQ(first.log.size(), 2u); // its end passed without a second stop

    // A transition under a key in use replaces the one there.
    view->addAnimation(transition(TransitionType::Fade, TransitionSubtype::None, 0.25, &second), "k");
    runLoop();
    view->addAnimation(transition(TransitionType::Fade, TransitionSubtype::None, 0.25, &third), "k");
    EXPECT_EQ(second.log.back(), "stop second cancelled @1.10");
    // The driver lets it finish, as any animation in flight.
    driver.settle();
    EXPECT_EQ(third.log, (std::vector<std::string>{"start third @1.10", "stop third finished @1.35"}));
    // A view gone before its transition ends reports nothing more.
    TransitionRecorder orphan("orphan");
    view->addAnimation(transition(TransitionType::Fade, TransitionSubtype::None, 0.25, &orphan), "k");
    // The loop has not turned since the transition was added, so even its start goes unreported
    // and the log stays empty.
    view.reset();
    advance(1);
    EXPECT_TRUE(orphan.log.empty());
}

TEST_F(AnimationTest, AFlipAboutTheXAxisDrawsEdgeOnThenUpsideDown) {
    // Red above blue; turned about the horizontal axis the halves change places.
    auto card = std::make_shared<View>(Rect{0, 0, 40, 40});
    auto top = std::make_shared<View>(Rect{0, 0, 40, 20});
    top->setBackgroundColor(Color::rgb(255, 0, 0));
    auto bottom = std::make_shared<View>(Rect{0, 20, 40, 20});
    bottom->setBackgroundColor(Color::rgb(0, 0, 255));
    card->addSubview(top);
    card->addSubview(bottom);
    // The white holder stands behind the card, so a pixel the card doesn't cover reads as white.
    auto holder = std::make_shared<View>(Rect{0, 0, 40, 40});
    holder->setBackgroundColor(Color::whiteColor());
    holder->addSubview(card);
    auto colourAt = [&](int y) {
        // Rendered anew for each sample. At scale 1 a pixel is a point, so y = 5 falls in the
        // upper half and y = 35 in the lower.
        auto image = gfx::renderView(*holder, 1);
        return image->pixelAt(20, y);
    };
    auto isRed = [](Color c) { return c.red > 0.9 && c.blue < 0.1; };
    auto isBlue = [](Color c) { return c.blue > 0.9 && c.red < 0.1; };
    auto isWhite = [](Color c) { return c.red > 0.9 && c.green > 0.9 && c.blue > 0.9; };
    EXPECT_TRUE(isRed(colourAt(5)));

    // The arrow's turn: 0.35 s on the virtual clock, the model at its end at once.
    bool done = false;
    // Half a turn about the x axis takes y to -y around the card's centre: the affine d becomes
    // cos(-pi) = -1, while the frame stays where it was.
    Animation::animate(0.35, [&] { card->setTransform3D(Transform3D::rotation(-M_PI, 1, 0, 0)); },
                       [&](bool finished) { done = finished; });
    EXPECT_NEAR(card->transform().d, -1, 1e-9);
    EXPECT_EQ(card->frame(), (Rect{0, 0, 40, 40}));
    EXPECT_TRUE(isBlue(colourAt(5)));
    EXPECT_TRUE(isRed(colourAt(35)));
    advance(0.35);
    EXPECT_TRUE(done);

    // Edge on at a quarter turn: nothing but a sliver at the middle.
    card->setTransform3D(Transform3D::rotation(M_PI / 2, 1, 0, 0));
    // The cosine of M_PI / 2 is tiny but not exactly zero in doubles, hence a bound instead of a
    // comparison with 0.
    EXPECT_LT(card->frame().height, 0.01);
    EXPECT_TRUE(isWhite(colourAt(5)));
    EXPECT_TRUE(isWhite(colourAt(35)));

    // Back unrotated; an affine transform set afterwards replaces the 3-D one.
    card->setTransform3D(Transform3D::rotation(-M_PI, 1, 0, 0).concat(Transform3D::rotation(M_PI, 1, 0, 0)));
    EXPECT_TRUE(isRed(colourAt(5)));
    // A vertical scale of -1 mirrors the card about its centre just as the half turn did, so blue
    // is on top again.
    card->setTransform(Transform::scale(1, -1));
    EXPECT_TRUE(isBlue(colourAt(5)));
    EXPECT_EQ(card->transform3D(), Transform3D::fromAffine(Transform::scale(1, -1)));
}

TEST_F(AnimationTest, DelayedCallsAndAnimationsCompleteOnlyWhenTheClockPassesTheirTime) {
    auto view = std::make_shared<View>(Rect{0, 0, 10, 10});
    bool called = false, finished = false;
    foundation::dispatchAfter(0.25, [&] { called = true; });
    Animation::animate(0.3, [&] { view->setAlpha(0); }, [&](bool done) { finished = done; });
    EXPECT_EQ(view->alpha(), 0); // the model takes the end value at once
    // A turn of the loop with the clock standing still completes neither the call nor the
    // animation.
    runLoop();
    EXPECT_FALSE(called);
    EXPECT_FALSE(finished);
    EXPECT_TRUE(!Animation::running().empty());
    // The steps straddle both deadlines: 0.249 is just short of 0.25, 0.251 is past it, and 0.301
    // is past 0.3.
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
    // Nothing is changed between begin and commit, yet the block still counts as running and
    // completes after its duration.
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
    // The exact count needs the log to be empty when the test starts; its two entries are this
    // block's start and finish.
    ASSERT_EQ(Animation::log().size(), 2u);
    EXPECT_EQ(Animation::log()[0].event, Animation::Event::Started);
    EXPECT_EQ(Animation::log()[1].event, Animation::Event::Finished);
}

TEST_F(AnimationTest, TheKeyboardAnnouncesItselfWithItsFrames) {
    std::vector<std::string> seen;
    Rect end;
    auto token = foundation::NotificationCenter::defaultCenter().addObserver("", [&](const foundation::Notification& n) {
        // Names without "Keyboard" are dropped, so that other notifications can't upset the exact
        // list compared at the end.
        if (n.name.find("Keyboard") == std::string::npos) return;
        seen.push_back(n.name);
        if (n.name == KeyboardWillShowNotification) end = Keyboard::frameFromJSON(n.userInfo[KeyboardFrameEndKey]);
    });
    auto field = std::make_shared<TextField>(Rect{0, 100, 200, 30});
    auto root = std::make_shared<ViewController>();
    show(root);
    root->view()->addSubview(field);
    ASSERT_TRUE(driver.tap(*field));
    // The keyboard sits at the bottom of a 375 by 667 screen: 667 - 216 puts its top at 451.
    EXPECT_EQ(end, (Rect{0, 667 - 216, 375, 216}));
    field->resignFirstResponder();
    // Lets the hiding run to its end, so that the did-hide notification is in the list before the
    // comparison.
    driver.settle();
    EXPECT_EQ(seen, (std::vector<std::string>{KeyboardWillShowNotification, KeyboardDidShowNotification,
                                              KeyboardWillHideNotification, KeyboardDidHideNotification}));
}

} // namespace
