#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "platform/foundation/Clock.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/notifications/Center.h"
#include "platform/ui/Button.h"
#include "platform/ui/GestureRecognizer.h"
#include "platform/ui/Label.h"
#include "platform/ui/LinkLabel.h"
#include "platform/ui/Script.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"
#include "tests/support/TestEnvironment.h"
#include "tests/ui/UITestSupport.h"

using namespace ui;

namespace {

class DriverTest : public uitest::UITest {
protected:
    std::shared_ptr<ViewController> root = std::make_shared<ViewController>();
    void SetUp() override { show(root); }
};

struct DriverScreen : ViewController {
    int saves = 0;
    void save() { ++saves; }
};

TEST_F(DriverTest, TapsGoThroughHitTestingAndTargetsAreWeak) {
    auto screen = std::make_shared<DriverScreen>();
    auto button = Button::make(ButtonType::System, {20, 100, 100, 44});
    button->setTitle("Save");
    button->addTarget(screen.get(), &DriverScreen::save, ControlEvent::TouchUpInside);
    root->view()->addSubview(button);
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(screen->saves, 1);

    // A view laid over the button takes the touch.
    auto cover = std::make_shared<View>(Rect{0, 90, 375, 100});
    cover->setBackgroundColor(Color::whiteColor());
    root->view()->addSubview(cover);
    EXPECT_FALSE(driver.tap("Save")) << "a covered button must not be tappable";
    cover->setUserInteractionEnabled(false); // touches pass through now
    ASSERT_TRUE(driver.tap("Save"));
    EXPECT_EQ(screen->saves, 2);

    button->setEnabled(false);
    EXPECT_FALSE(driver.tap("Save"));
    button->setEnabled(true);
    screen.reset(); // the target is gone: the tap does nothing
    EXPECT_TRUE(driver.tap("Save"));
    EXPECT_FALSE(driver.tap("Nothing like this"));
}

struct Limiter : TextFieldDelegate {
    bool shouldChangeCharacters(TextField& f, TextRange, const std::string& s) override { return f.text().size() + s.size() <= 4; }
    bool shouldReturn(TextField& f) override {
        returned = true;
        return true;
    }
    bool returned = false;
};

TEST_F(DriverTest, TypingGoesThroughTheFieldsDelegate) {
    Limiter limiter;
    auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
    field->setPlaceholder("Code");
    field->setDelegate(&limiter);
    int changes = 0;
    field->addAction(ControlEvent::EditingChanged, [&](Control&) { ++changes; });
    root->view()->addSubview(field);
    EXPECT_FALSE(driver.type("x")); // nothing is being edited yet
    ASSERT_TRUE(driver.tap("Code"));
    EXPECT_TRUE(field->isFirstResponder());
    ASSERT_TRUE(driver.type("123456"));
    EXPECT_EQ(field->text(), "1234");
    EXPECT_EQ(changes, 4);
    ASSERT_TRUE(driver.type("\b\n"));
    EXPECT_EQ(field->text(), "123");
    EXPECT_TRUE(limiter.returned);
}

TEST_F(DriverTest, TapAndLongPressRecognisersSeeTheirGestures) {
    auto area = std::make_shared<Label>(Rect{0, 100, 375, 100}, "Area");
    area->setUserInteractionEnabled(true);
    int taps = 0, presses = 0;
    area->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([&](GestureRecognizer&) { ++taps; }));
    area->addGestureRecognizer(std::make_shared<LongPressGestureRecognizer>([&](GestureRecognizer& g) {
        if (g.state() == GestureRecognizer::State::Began) ++presses;
    }));
    root->view()->addSubview(area);
    ASSERT_TRUE(driver.tap("Area"));
    EXPECT_EQ(taps, 1);
    EXPECT_EQ(presses, 0);
    ASSERT_TRUE(driver.longPress("Area"));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(taps, 1);
}

// A container that takes the touches given to what it holds, as the month grid does.
struct TapTaker : View {
    using View::View;
    int taps = 0;
    bool handlesTouches() const override { return true; }
    void touchesEnded(const std::vector<Touch>&) override { ++taps; }
};

// A decoration of a class of its own: it draws and takes no touches.
struct Stripe : View {
    using View::View;
    void draw(DrawingContext&, const Rect&) override {}
};

// The runner taps a text under a decoration when a finger's touch goes on from the decoration to
// the container that takes the touches for the text, and calls it covered when something on
// the way takes the touch itself.
TEST_F(DriverTest, ATextUnderADecorationIsTappedWhereTheTouchReachesItsContainer) {
    struct Case {
        const char* what;
        std::function<std::shared_ptr<View>()> make;
        bool reaches;
    };
    const Case cases[] = {
        {"a plain view", [] { return std::make_shared<View>(); }, true},
        {"a decoration of its own class", [] { return std::make_shared<Stripe>(); }, true},
        {"a view that takes touches itself", [] { return std::make_shared<TapTaker>(); }, false},
        {"a view with a recogniser of its own",
         [] {
             auto v = std::make_shared<View>();
             v->addGestureRecognizer(std::make_shared<TapGestureRecognizer>([](GestureRecognizer&) {}));
             return v;
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto grid = std::make_shared<TapTaker>(Rect{0, 100, 375, 100});
        auto day = std::make_shared<Label>(Rect{20, 20, 40, 40}, "12");
        grid->addSubview(day);
        auto cover = c.make();
        cover->setFrame(day->frame());
        grid->addSubview(cover);
        root->view()->addSubview(grid);
        const Driver::Result r = driver.tap("12");
        EXPECT_EQ(r.ok, c.reaches) << r.error;
        EXPECT_EQ(grid->taps, c.reaches ? 1 : 0);
        if (!c.reaches) {
            EXPECT_NE(r.error.find("Label is covered by"), std::string::npos) << r.error;
        }
        grid->removeFromSuperview();
    }
}

struct LinkRecorder : LinkLabelDelegate {
    std::vector<std::string> urls;
    void didSelectLinkWithURL(LinkLabel&, const std::string& url) override { urls.push_back(url); }
};

TEST_F(DriverTest, LinkTapsReachTheLabelsDelegate) {
    LinkRecorder recorder;
    auto label = std::make_shared<LinkLabel>(Rect{20, 100, 335, 60});
    label->setNumberOfLines(0);
    label->setText("Read the terms or visit www.example.org for help.");
    label->setDetectsLinks(true);
    label->addLink("https://example.org/terms", {9, 5});
    label->setDelegate(&recorder);
    root->view()->addSubview(label);
    ASSERT_TRUE(driver.tap("terms"));
    ASSERT_TRUE(driver.tap("www.example.org"));
    EXPECT_EQ(recorder.urls, (std::vector<std::string>{"https://example.org/terms", "http://www.example.org"}));
}

// The runner's --now and clock take any time a record may lie on, before 1970 as after, and
// the last second before it, which the C library also uses to say "no such time".
TEST(LocalTimeTextTest, EveryTimeOfTheRecordDaysIsTakenAndNoOtherText) {
    testsupport::ScopedTimeZone zone("UTC");
    struct Case {
        const char* text;
        std::optional<double> seconds;
    };
    const Case cases[] = {
        {"2018-04-02T09:00", 1522659600},
        {"1970-01-01T00:00:00", 0},
        {"1969-12-31T23:59:59", -1},
        {"1965-02-06T09:00", -154623600},
        {"1900-01-01T00:00", -2208988800},
        {"2099-12-31T23:59:59", 4102444799},
        {"1899-12-31T23:59", std::nullopt},
        {"2100-01-01T00:00", std::nullopt},
        {"2018-02-30T09:00", std::nullopt},
        {"2018-13-01T09:00", std::nullopt},
        {"2018-04-02T24:00", std::nullopt},
        {"2018-04-02T09:00x", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ui::parseLocalTime(c.text);
        ASSERT_EQ(parsed.has_value(), c.seconds.has_value());
        if (parsed) {
            EXPECT_EQ(parsed->timeIntervalSince1970(), *c.seconds);
        }
    }
}

TEST_F(DriverTest, ScriptsParseQuotedTextsAndStopAtTheFirstFailure) {
    std::string error;
    auto commands = parseScript("launch; tap \"Say \\\"hi\\\"\"\n# a comment\ntap-row 0 1 ; wait 0.5", error);
    ASSERT_TRUE(commands) << error;
    ASSERT_EQ(commands->size(), 4u);
    EXPECT_EQ((*commands)[1].args, (std::vector<std::string>{"Say \"hi\""}));
    EXPECT_EQ((*commands)[2].name, "tap-row");
    EXPECT_EQ((*commands)[2].line, 3);
    EXPECT_FALSE(parseScript("tap \"open", error));
    // Single quotes take the text as it stands (JSON); an apostrophe inside a word is a letter.
    commands = parseScript("push '{\"a\":\"x\\\\y; #z\"}' don't \"it's\"", error);
    ASSERT_TRUE(commands) << error;
    ASSERT_EQ(commands->size(), 1u);
    EXPECT_EQ((*commands)[0].args, (std::vector<std::string>{"{\"a\":\"x\\\\y; #z\"}", "don't", "it's"}));
    EXPECT_FALSE(parseScript("push '{\n}'", error));

    std::ostringstream out, err;
    ScriptRunner runner(driver, out, err);
    int launches = 0;
    runner.setHandler("launch", [&](const std::vector<std::string>&) {
        ++launches;
        return Driver::Result{};
    });
    EXPECT_EQ(runner.run("launch; wait 1; tap \"Missing\"; launch"), 1);
    EXPECT_EQ(launches, 1);
    EXPECT_NE(err.str().find("tap \"Missing\": no view shows \"Missing\""), std::string::npos) << err.str();
    EXPECT_EQ(runner.run("wait soon"), 1);
    EXPECT_EQ(runner.run("tap \"unterminated"), 2);
    EXPECT_EQ(runner.run("dump; quit; tap \"Missing\""), 0);
    EXPECT_NE(out.str().find("Screen"), std::string::npos);
}

// Every command of the runner checks its arguments before it acts and says what it takes.
TEST_F(DriverTest, CommandsRefuseWrongArgumentsInTheirOwnWords) {
    struct Case {
        const char* script;
        const char* error; // the whole line on the error output
    };
    const Case cases[] = {
        {"quit now", "error: line 1: quit \"now\": quit takes 0 arguments, not 1\n"},
        {"tap", "error: line 1: tap: tap takes 1 argument, not 0\n"},
        {"tap-link a b", "error: line 1: tap-link \"a\" \"b\": tap-link takes 1 argument, not 2\n"},
        {"tap-at 1 y", "error: line 1: tap-at \"1\" \"y\": tap-at takes two numbers, X and Y\n"},
        {"long-press", "error: line 1: long-press: long-press takes 1 argument, not 0\n"},
        {"tap-accessory 0 x", "error: line 1: tap-accessory \"0\" \"x\": tap-accessory takes two row numbers\n"},
        {"tap-row 0 1.5", "error: line 1: tap-row \"0\" \"1.5\": tap-row takes two row numbers\n"},
        {"swipe-delete x 0", "error: line 1: swipe-delete \"x\" \"0\": swipe-delete takes two row numbers\n"},
        {"type", "error: line 1: type: type takes 1 argument, not 0\n"},
        {"alert", "error: line 1: alert: alert takes 1 argument, not 0\n"},
        {"back 1", "error: line 1: back \"1\": back takes 0 arguments, not 1\n"},
        {"scroll far", "error: line 1: scroll \"far\": scroll takes a distance in points\n"},
        {"drag a 1", "error: line 1: drag \"a\" \"1\": drag takes 3 arguments, not 2\n"},
        {"drag a 1 down", "error: line 1: drag \"a\" \"1\" \"down\": drag takes a text and two distances, DX and DY\n"},
        {"swipe up", "error: line 1: swipe \"up\": swipe takes left or right\n"},
        {"zoom 0", "error: line 1: zoom \"0\": zoom takes a scale above 0\n"},
        {"toggle", "error: line 1: toggle: toggle takes 1 argument, not 0\n"},
        {"segment a b", "error: line 1: segment \"a\" \"b\": segment takes a label and a segment number\n"},
        {"pick a b", "error: line 1: pick \"a\" \"b\": pick takes a column number and a row's text\n"},
        {"pick-date soon",
         "error: line 1: pick-date \"soon\": pick-date takes a day like 2018-04-02, a time like 08:30 or both like "
         "2018-04-02T08:30\n"},
        {"wait -1", "error: line 1: wait \"-1\": wait takes a number of seconds\n"},
        {"dump all", "error: line 1: dump \"all\": dump takes 0 arguments, not 1\n"},
        {"snapshot", "error: line 1: snapshot: snapshot takes 1 argument, not 0\n"},
        {"background now", "error: line 1: background \"now\": background takes 0 arguments, not 1\n"},
        {"foreground now", "error: line 1: foreground \"now\": foreground takes 0 arguments, not 1\n"},
        {"resign-active now", "error: line 1: resign-active \"now\": resign-active takes 0 arguments, not 1\n"},
        {"open-url", "error: line 1: open-url: open-url takes 1 argument, not 0\n"},
        {"shortcut", "error: line 1: shortcut: shortcut takes 1 argument, not 0\n"},
        {"push '[1]'", "error: line 1: push \"[1]\": push takes a JSON object, the message's payload\n"},
        {"open-push '{'", "error: line 1: open-push \"{\": open-push takes a JSON object, the message's payload\n"},
        {"clock 2018-13-01T09:00",
         "error: line 1: clock \"2018-13-01T09:00\": clock takes a local time like 2018-04-02T09:00, in the years 1900 to "
         "2099\n"},
        {"zone ../etc/passwd", "error: line 1: zone \"../etc/passwd\": there is no time zone \"../etc/passwd\"\n"},
        {"default key", "error: line 1: default \"key\": default takes 2 arguments, not 1\n"},
        {"default key text",
         "error: line 1: default \"key\" \"text\": default takes a key and a JSON value (a text in double quotes: "
         "'\"text\"')\n"},
        {"notifications all", "error: line 1: notifications \"all\": notifications takes 0 arguments, not 1\n"},
        {"deliver", "error: line 1: deliver: no notification is pending\n"},
        {"open-notification one",
         "error: line 1: open-notification \"one\": open-notification takes the number `notifications` shows\n"},
        {"open-notification 1", "error: line 1: open-notification \"1\": there is no delivered notification 1 (there are 0)\n"},
        {"badge 1", "error: line 1: badge \"1\": badge takes 0 arguments, not 1\n"},
        {"taps", "error: line 1: taps: unknown command \"taps\"\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream out, err;
        ScriptRunner runner(driver, out, err);
        EXPECT_EQ(runner.run(c.script), 1) << c.script;
        EXPECT_EQ(err.str(), c.error) << c.script;
        EXPECT_FALSE(runner.quitRequested()) << c.script;
    }
}

// The order in which the application hears of things reaching it from outside.
class LifeLog : public ApplicationDelegate, public notifications::Delegate {
public:
    std::vector<std::string> log;
    bool didFinishLaunching(Application&, const nlohmann::json&) override { return add("launch"), true; }
    void didBecomeActive(Application&) override { add("active"); }
    void willResignActive(Application&) override { add("resign"); }
    void willEnterForeground(Application&) override { add("foreground"); }
    void willTerminate(Application&) override { add("terminate"); }
    void performActionForShortcutItem(Application&, const ShortcutItem& item, std::function<void(bool)> done) override {
        add("shortcut " + item.type);
        done(item.type == "known");
    }
    void didOpen(const notifications::Delivery& d) override { add("open " + d.request.userInfo.dump()); }

private:
    void add(const std::string& what) { log.push_back(what); }
};

TEST_F(DriverTest, LaunchOptionsPushesAndQuitReachTheDelegateInOrder) {
    auto life = std::make_shared<LifeLog>();
    auto& app = Application::shared();
    app.setDelegate(life);
    notifications::Center::shared().setDelegate(life);
    std::ostringstream out, err;
    ScriptRunner runner(driver, out, err);
    runner.setHandler("launch", [&](const std::vector<std::string>& args) {
        ShortcutItem item;
        item.type = args.at(0);
        app.launch({{LaunchOptionsShortcutItemKey, item.toJSON()}});
        return Driver::Result{};
    });
    ASSERT_EQ(runner.run("launch known; background; open-push '{\"n\":1}'; shortcut other"), 1);
    EXPECT_NE(err.str().find("the application did not act on the quick action \"other\""), std::string::npos);
    EXPECT_EQ(runner.run("quit"), 0);
    EXPECT_EQ(life->log, (std::vector<std::string>{"launch", "active", "shortcut known", "resign", "foreground",
                                                   "open {\"n\":1}", "active", "shortcut other", "resign", "terminate"}));
    EXPECT_TRUE(runner.quitRequested());
}

TEST_F(DriverTest, QuitDoesNotWaitForRepliesUnderWay) {
    // A reply that never comes: every other command waits for it, up to the driver's bound, but a
    // terminated application has nothing left to show.
    foundation::OutsideWork::begin();
    driver.setOutsideWorkWait(60);
    std::ostringstream out, err;
    ScriptRunner runner(driver, out, err);
    const auto started = std::chrono::steady_clock::now();
    const int status = runner.run("quit");
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    foundation::OutsideWork::end();
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(runner.quitRequested());
    EXPECT_LT(seconds, 30);
}

TEST_F(DriverTest, WaitsForOutsideWorkAsLongAsItKeepsHandingOverResults) {
    // Work that keeps handing results over, each as soon as the loop has run the last, and ends
    // later than the driver's bound: a slow machine is slow, not stuck, so the wait lasts until it
    // has ended. The bound is wider than a busy machine's pause between two results (0.3 s
    // passed in one at a load of 40).
    constexpr double kBound = 2;
    driver.setOutsideWorkWait(kBound);
    foundation::OutsideWork::begin();
    std::mutex mutex;
    std::condition_variable ran;
    int handed = 0;
    std::thread worker([&] {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; std::chrono::steady_clock::now() - start < std::chrono::duration<double>(1.5 * kBound); ++i) {
            foundation::RunLoop::main().post([&] {
                std::lock_guard lock(mutex);
                ++handed;
                ran.notify_all();
            });
            std::unique_lock lock(mutex);
            ran.wait(lock, [&] { return handed > i; });
        }
        foundation::RunLoop::main().post([] { foundation::OutsideWork::end(); });
    });
    driver.wait(0);
    const int left = foundation::OutsideWork::count();
    // A wait that gave up early fails here rather than leaving the worker waiting for the loop.
    while (foundation::OutsideWork::count() > 0) foundation::RunLoop::main().runUntilIdle();
    worker.join();
    driver.runLoop();
    EXPECT_EQ(left, 0);
}

TEST_F(DriverTest, WorkATimerBeginsLateInAWaitIsWaitedForAfterEarlierWorkOutlastedTheBound) {
    // The first work keeps handing results over past the bound; the work a timer begins later in
    // the same wait is waited for in its turn, so what it brings lands at the timer's time. The
    // bound is wider than a busy machine's pause between two results.
    constexpr double kBound = 2;
    driver.setOutsideWorkWait(kBound);
    const double start = foundation::Clock::bootTime();
    auto& loop = foundation::RunLoop::main();
    // Hands `results` over (or as many as `real` seconds take), each once the loop ran the last,
    // then ends the piece of work.
    auto handOver = [&loop](int results, double real, std::function<void()> last) {
        const auto begun = std::chrono::steady_clock::now();
        for (int i = 0; i < results || std::chrono::steady_clock::now() - begun < std::chrono::duration<double>(real);
             ++i) {
            std::promise<void> ran;
            loop.post([&ran] { ran.set_value(); });
            ran.get_future().wait();
        }
        loop.post([last = std::move(last)] {
            last();
            foundation::OutsideWork::end();
        });
    };
    foundation::OutsideWork::begin();
    std::thread first(handOver, 0, 1.5 * kBound, [] {});
    std::atomic<double> landed{-1};
    std::thread late;
    foundation::dispatchAfter(1, [&] {
        foundation::OutsideWork::begin();
        late = std::thread(handOver, 3, 0, [&] { landed = foundation::Clock::bootTime() - start; });
    });
    driver.wait(2);
    while (foundation::OutsideWork::count() > 0) loop.runUntilIdle();
    first.join();
    late.join();
    EXPECT_DOUBLE_EQ(landed.load(), 1);
}

// Records the finger's path over it.
struct TouchPad : View {
    using View::View;
    std::vector<std::string> phases;
    std::vector<Point> points;
    void touchesBegan(const std::vector<Touch>& t) override { record("began", t); }
    void touchesMoved(const std::vector<Touch>& t) override { record("moved", t); }
    void touchesEnded(const std::vector<Touch>& t) override { record("ended", t); }
    void record(const char* phase, const std::vector<Touch>& t) {
        if (phases.empty() || phases.back() != phase) phases.push_back(phase);
        points.push_back(t.front().locationIn(*this));
    }
};

TEST_F(DriverTest, DragsMoveTheScrollViewUnderTheFingerOrReachTheView) {
    // Two scroll views, one inside the other: the inner moves sideways, the outer up and down.
    auto outer = std::make_shared<ScrollView>(Rect{0, 100, 300, 300});
    outer->setContentSize({300, 900});
    auto inner = std::make_shared<ScrollView>(Rect{0, 0, 300, 100});
    inner->setContentSize({1000, 100});
    auto label = std::make_shared<Label>(Rect{10, 10, 80, 30}, "Bars");
    inner->addSubview(label);
    outer->addSubview(inner);
    root->view()->addSubview(outer);
    ASSERT_TRUE(driver.drag("Bars", -50, 0));
    EXPECT_EQ(inner->contentOffset(), (Point{50, 0}));
    EXPECT_EQ(outer->contentOffset().y, 0);
    // Never beyond the content.
    ASSERT_TRUE(driver.drag("Bars", 5000, 0));
    EXPECT_EQ(inner->contentOffset().x, inner->minContentOffset().x);
    // Sideways content cannot move up: the outer view takes a vertical drag.
    ASSERT_TRUE(driver.drag("Bars", 0, -50));
    EXPECT_EQ(outer->contentOffset().y, 50);
    EXPECT_EQ(inner->contentOffset(), (Point{0, 0}));

    // Nothing scrolls under the finger: the view gets the whole path.
    auto pad = std::make_shared<TouchPad>(Rect{0, 450, 300, 100});
    auto caption = std::make_shared<Label>(Rect{100, 30, 100, 40}, "Pad");
    caption->setUserInteractionEnabled(false);
    pad->addSubview(caption);
    root->view()->addSubview(pad);
    ASSERT_TRUE(driver.drag("Pad", 40, 10));
    EXPECT_EQ(pad->phases, (std::vector<std::string>{"began", "moved", "ended"}));
    ASSERT_FALSE(pad->points.empty());
    EXPECT_EQ(pad->points.front(), (Point{150, 50}));
    EXPECT_EQ(pad->points.back(), (Point{190, 60}));

    auto r = driver.drag("Nowhere", 10, 0);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, "no view shows \"Nowhere\"");
}

TEST_F(DriverTest, TypingWaitsBrieflyForAFieldThatComesUpLater) {
    for (double delay : {0.2, 0.7}) {
        SCOPED_TRACE(delay);
        auto field = std::make_shared<TextField>(Rect{20, 100, 200, 30});
        root->view()->addSubview(field);
        foundation::dispatchAfter(delay, [field] { field->becomeFirstResponder(); });
        const bool typed = static_cast<bool>(driver.type("abc"));
        EXPECT_EQ(typed, delay < Driver::kFieldWait);
        EXPECT_EQ(field->text(), typed ? "abc" : "");
        driver.wait(1);
        field->resignFirstResponder();
        field->removeFromSuperview();
    }
}

// A check on a worker thread (a credential check, a backup being written) comes back before the
// driver lets the screen settle after a tap, and before a wait moves the clock past what it
// schedules.
TEST_F(DriverTest, SettlingAndWaitingCoverWorkOnWorkerThreads) {
    struct Case {
        const char* what;
        bool byWait;      // the tap does not settle; a wait follows it
        double showAfter; // the outcome is shown this long after the work has come back
    };
    const Case cases[] = {
        {"a tap settles", false, 0},
        {"a wait", true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto label = std::make_shared<Label>(Rect{20, 200, 300, 30});
        root->view()->addSubview(label);
        auto button = Button::make(ButtonType::System, {20, 100, 100, 44});
        button->setTitle("Check");
        root->view()->addSubview(button);

        // The worker answers only once its work shows as under way, i.e. only when a driven
        // run that waits for outside work would see it; the helper gives up at the end.
        std::atomic<bool> done{false};
        std::promise<void> answer;
        std::shared_future<void> answered = answer.get_future().share();
        std::thread helper([&] {
            while (!done && foundation::OutsideWork::count() == 0) std::this_thread::yield();
            answer.set_value();
        });
        const double showAfter = c.showAfter;
        button->addAction(ControlEvent::TouchUpInside, [label, answered, showAfter](Control&) {
            foundation::dispatchBackground([label, answered, showAfter] {
                answered.wait();
                foundation::dispatchMain([label, showAfter] {
                    foundation::dispatchAfter(showAfter, [label] { label->setText("Checked"); });
                });
            });
        });

        const double start = foundation::Clock::bootTime();
        driver.setSettles(!c.byWait);
        ASSERT_TRUE(driver.tap("Check"));
        driver.setSettles(true);
        if (c.byWait) driver.wait(5);
        EXPECT_TRUE(driver.shows("Checked"));
        if (c.byWait) {
            EXPECT_DOUBLE_EQ(foundation::Clock::bootTime() - start, 5);
        }

        done = true;
        helper.join();
        foundation::waitForBackgroundIdle();
        driver.runLoop();
        label->removeFromSuperview();
        button->removeFromSuperview();
    }
}

TEST_F(DriverTest, PagingSettlesOnTheNearestPageAndSwipesMoveOnePage) {
    auto pages = std::make_shared<ScrollView>(Rect{0, 0, 300, 200});
    pages->setContentSize({900, 200});
    pages->setPagingEnabled(true);
    root->view()->addSubview(pages);
    struct Case {
        double dx;
        double offset;
    };
    // From page 0 each time: half a page or less springs back, more goes on.
    for (const Case c : {Case{-150, 0}, {-151, 300}, {-449, 300}, {-451, 600}, {-2000, 600}, {100, 0}}) {
        SCOPED_TRACE(c.dx);
        pages->setContentOffset({0, 0});
        pages->userScroll(c.dx, 0);
        EXPECT_EQ(pages->contentOffset().x, c.offset);
    }
    pages->setContentOffset({300, 0});
    pages->userScroll(150, 0);
    EXPECT_EQ(pages->contentOffset().x, 300);
    ASSERT_TRUE(driver.swipe(true));
    EXPECT_EQ(pages->contentOffset().x, 600);
    ASSERT_TRUE(driver.swipe(true));
    EXPECT_EQ(pages->contentOffset().x, 600);
    ASSERT_TRUE(driver.swipe(false));
    EXPECT_EQ(pages->contentOffset().x, 300);
    pages->setPagingEnabled(false);
    auto r = driver.swipe(true);
    EXPECT_FALSE(r);
    EXPECT_EQ(r.error, "nothing on screen pages");
}

} // namespace
