// The keys a window hands over and the work that readies screens are the main loop's: a call
// from another thread aborts, naming the call.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>

#include "platform/foundation/MainThread.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/ReadyAhead.h"
#include "tests/ui/UITestSupport.h"
#include "tests/support/TestEnvironment.h"

namespace {

using InputMainThreadDeathTest = uitest::UITest;

TEST_F(InputMainThreadDeathTest, ACallOffTheMainThreadAbortsNamingTheCall) {
    if (!foundation::kMainThreadChecks) GTEST_SKIP() << "built without the main-thread checks";
    const testsupport::ThreadsafeDeathTests threadsafe;
    struct Case {
        const char* name;
        std::function<void()> call;
        // Whether the call on the main thread leaves nothing behind for the next test.
        bool leavesNothing;
    };
    const Case cases[] = {
        {"ui::sendKey", [] { EXPECT_FALSE(ui::sendKey({ui::Key::Down})); }, true},
        {"ui::moveToNextField", [] { EXPECT_FALSE(ui::moveToNextField(false)); }, true},
        {"ui::typeOnKeypad", [] { EXPECT_FALSE(ui::typeOnKeypad("1")); }, true},
        // Nothing to add: the call returns before it reads the pieces, and still checks.
        {"ui::ReadyAhead::add", [] { ui::ReadyAhead::add({}); }, true},
        {"ui::ReadyAhead::inputArrived", [] { ui::ReadyAhead::inputArrived(); }, false},
        {"ui::ReadyAhead::waiting", [] { EXPECT_EQ(ui::ReadyAhead::waiting(), 0u); }, true},
        {"ui::ReadyAhead::clear", [] { ui::ReadyAhead::clear(); }, true},
    };
    for (const Case& c : cases)
        EXPECT_DEATH(std::thread(c.call).join(), std::string(c.name) + ": called off the main thread") << c.name;
    // On the main thread the same calls go through.
    for (const Case& c : cases)
        if (c.leavesNothing) c.call();
}

} // namespace
