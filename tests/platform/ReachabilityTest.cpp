/*
 * Drives the internet status and checks which changes reach a notification observer. The fixture's
 * observer copies each reported status into `reports`; the tests set a status, turn the main loop
 * with runLoop() and compare what arrived. The notifier and the status are static and outlive a
 * test, so the fixture puts them back at its end. Within a test, each step builds on the status
 * the one before it left.
 */
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Reachability.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

namespace {

class ReachabilityTest : public testsupport::AppTest {
protected:
    ReachabilityTest() {
        token_ = NotificationCenter::defaultCenter().addObserver(
            ReachabilityChangedNotification, [this](const Notification& n) { reports.push_back(n.userInfo["status"]); });
    }
    ~ReachabilityTest() override {
        // The notifier stops first, so putting the status back to ViaWiFi is not itself reported
        // to an observer.
        Reachability::stopNotifier();
        Reachability::setInternetStatus(Reachability::Status::ViaWiFi);
    }
    std::vector<int> reports;

private:
    ObserverToken token_;
};

using S = Reachability::Status;

// Changes are reported on the main loop, once each, only while the notifier runs.
TEST_F(ReachabilityTest, ChangesAreReportedOnTheMainLoopWhileTheNotifierRuns) {
    struct Step {
        const char* what;
        bool notifier;
        S status;
        std::vector<int> reported;
    } steps[] = {
        {"before the notifier", false, S::NotReachable, {}},
        {"a change", true, S::ViaWWAN, {static_cast<int>(S::ViaWWAN)}},
        {"the same status again", true, S::ViaWWAN, {}},
        {"unreachable", true, S::NotReachable, {static_cast<int>(S::NotReachable)}},
        {"after the stop", false, S::ViaWiFi, {}},
    };
    for (const auto& step : steps) {
        reports.clear();
        // Starting the notifier must report nothing by itself: the status is NotReachable when the
        // second step starts it, yet that step expects ViaWWAN alone. Starting it again while it
        // runs must not double a report.
        if (step.notifier) Reachability::startNotifier();
        else Reachability::stopNotifier();
        Reachability::setInternetStatus(step.status);
        EXPECT_TRUE(reports.empty()) << step.what << ": reported before the loop turned";
        runLoop();
        EXPECT_EQ(reports, step.reported) << step.what;
        EXPECT_EQ(Reachability::internetStatus(), step.status) << step.what;
    }
}

// A change from another thread is reported on the main loop; one made just before the stop is not.
TEST_F(ReachabilityTest, ReportsComeOnTheMainLoopAndNotAfterTheStop) {
    Reachability::startNotifier();
    std::thread([] { Reachability::setInternetStatus(S::NotReachable); }).join();
    runLoop();
    EXPECT_EQ(reports, std::vector<int>{static_cast<int>(S::NotReachable)});
    reports.clear();
    Reachability::setInternetStatus(S::ViaWiFi);
    Reachability::stopNotifier();
    runLoop();
    EXPECT_TRUE(reports.empty());
}

} // namespace
