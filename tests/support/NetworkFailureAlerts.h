#pragma once
// One check of the network-failure alert a screen shows, for each way a request fails.

#include <functional>

#include <gtest/gtest.h>

#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "tests/support/NetworkFailureCases.h"

namespace testsupport {

// Runs the loop until the condition holds or the time is up: a fixture's waitFor.
using WaitFor = std::function<bool(const std::function<bool()>&)>;

// For each way a request fails: the network is put in that state, `open` makes the request, and
// the alert reads "Error" with the case's message; OK closes it, and `afterwards` checks what must
// still hold.
inline void expectNetworkFailureAlerts(ui::Driver& driver, const WaitFor& waitFor, const std::function<void()>& open,
                                       const std::function<void()>& afterwards = {}) {
    for (const auto& c : networkFailureCases()) {
        SCOPED_TRACE(c.message);
        setReachability(c);
        open();
        if (testing::Test::HasFatalFailure()) return;
        ASSERT_TRUE(waitFor([] { return ui::AlertBox::current() != nullptr; }));
        EXPECT_EQ(ui::AlertBox::current()->title(), "Error");
        EXPECT_EQ(ui::AlertBox::current()->message(), c.message);
        ASSERT_TRUE(driver.pressAlertButton("OK"));
        if (afterwards) afterwards();
        if (testing::Test::HasFatalFailure()) return;
    }
}

} // namespace testsupport
