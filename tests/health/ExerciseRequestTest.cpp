// The request for a new catalogue exercise against the maker's stand-in with a signed-in
// account: what the service receives, the alerts of each ending, and cancelling by leaving.

#include <algorithm>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "health/MNCustomExerciseRequestViewController.h"
#include "online/MNAccountService.h"
#include "online/MNNetworkFailureAlert.h"
#include "online/MNWebService.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertController.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Application.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ViewController.h"
#include "views/MNLoadingView.h"
#include "tests/support/MakerApiStandIn.h"
#include "tests/support/NetworkFailureCases.h"
#include "tests/support/UITest.h"

namespace {

// The fault is set and cleared under this path, so it has to match the path the request is sent
// to. With any other text here the fault would not touch the request, and the failure and held
// cases would lose their ground.
constexpr const char* kPath = "api/v2/custom_exercise_requests.json";

// Each test signs in with login(), builds the form with open() and calls submitRequest() itself.
// The screen's loadingView() tells whether a request is still running, and alertTitleAndMessage()
// reads how it ended. The account added in the constructor must match the one login() uses.
class ExerciseRequestTest : public testsupport::UITest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

protected:
    ExerciseRequestTest() {
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setHost(api.baseURL());
        MNWebService::sharedService().setConfiguration(configuration);
        api.addAccount({"ann@example.com", "secret1"});
    }
    ~ExerciseRequestTest() override {
        MNAccountService::sharedService().stop();
        MNWebService::sharedService().stop();
        MNWebService::sharedService().setConfiguration(nullptr);
        api.server().release();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }
    // All four callbacks set done, so a refused login ends the wait at once instead of running
    // into the time limit. Only the first one also sets ok, so every other ending returns false.
    bool login() {
        bool done = false, ok = false;
        MNAccountService::sharedService().loginWithEmail(
            "ann@example.com", "secret1", [&](const MNUserInfo&) { ok = done = true; },
            [&](const foundation::Error&) { done = true; }, [&] { done = true; },
            [&](const foundation::Error&) { done = true; });
        return waitFor([&] { return done; }) && ok;
    }
    // The request screen over a blank root, with a name typed.
    MNCustomExerciseRequestViewController& open(const std::string& name) {
        // Each call replaces the stack, the window and the screen of the call before, which gives
        // a loop a fresh form per case. A reference from an earlier call must not be used after
        // the next one.
        root_ = std::make_shared<ui::ViewController>();
        nav_ = std::make_shared<ui::NavigationController>(root_);
        window_ = show(nav_);
        screen_ = std::make_shared<MNCustomExerciseRequestViewController>();
        nav_->pushViewController(screen_, false);
        driver.settle();
        screen_->nameTextField()->setText(name);
        return *screen_;
    }
    // Walks up the presented controllers from the stack and takes the first alert found, then
    // falls back to the current alert box. Title and message are joined by a bar, so an alert
    // without a message ends in "|", while no alert at all gives an empty string.
    std::string alertTitleAndMessage() {
        driver.settle();
        for (ui::ViewController* v = nav_.get(); v; v = v->presentedViewController())
            if (auto* a = dynamic_cast<ui::AlertController*>(v)) return a->title() + "|" + a->message();
        if (auto* a = ui::AlertBox::current()) return a->title() + "|" + a->message();
        return "";
    }

    testsupport::MakerApiStandIn api;
    std::shared_ptr<ui::ViewController> root_;
    std::shared_ptr<ui::NavigationController> nav_;
    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<MNCustomExerciseRequestViewController> screen_;
};

TEST_F(ExerciseRequestTest, ASentRequestCarriesTheFormAndEndsWithAnAlert) {
    ASSERT_TRUE(login());
    auto& screen = open("Kayak polo");
    screen.submitRequest();
    EXPECT_TRUE(screen.loadingView());
    // Both conditions are needed: the service has the request before the screen has dealt with the
    // answer, and the alert is read right after this wait.
    ASSERT_TRUE(waitFor([&] { return !api.customExerciseRequests().empty() && !screen.loadingView(); }));
    // A MET and a note that were never entered are still sent, as "0" and as empty text. The whole
    // map is compared, so a missing or additional field fails too.
    const std::map<std::string, std::string> expected{{"custom_exercise_request[name]", "Kayak polo"},
                                                      {"custom_exercise_request[met]", "0"},
                                                      {"custom_exercise_request[met_note]", ""}};
    EXPECT_EQ(api.customExerciseRequests().back(), expected);
    EXPECT_EQ(alertTitleAndMessage(), "Your request has been submitted.|");
    EXPECT_EQ(screen.nameTextField()->text(), "Kayak polo");
}

TEST_F(ExerciseRequestTest, FailuresShowTheNetworkFailureAlert) {
    ASSERT_TRUE(login());
    for (const auto& c : testsupport::networkFailureCases()) {
        SCOPED_TRACE(c.message);
        api.setFault(kPath, testsupport::MakerApiStandIn::Fault::Http500);
        auto& screen = open("Kayak polo");
        screen.submitRequest();
        // The alert tells what the network is like when the failure arrives.
        testsupport::setReachability(c);
        ASSERT_TRUE(waitFor([&] { return !screen.loadingView(); }));
        const std::string shown = alertTitleAndMessage();
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        testsupport::setReachability({true, ""});
        api.setFault(kPath, testsupport::MakerApiStandIn::Fault::None);
        // A box left open would be read by alertTitleAndMessage() in the next round and could pass
        // for that round's alert.
        ui::AlertBox::dismissAllForTests();
        window_.reset();
        driver.settle();
    }
}

TEST_F(ExerciseRequestTest, LeavingOrTheBackgroundCancelsWithoutAlertOrOverlay) {
    ASSERT_TRUE(login());
    // A held request gets no answer during the checks, so the loading view can only go away
    // through the cancelling itself.
    api.setFault(kPath, testsupport::MakerApiStandIn::Fault::Held);
    for (bool background : {false, true}) {
        SCOPED_TRACE(background ? "background" : "leaving");
        auto& screen = open("Kayak polo");
        screen.submitRequest();
        ASSERT_TRUE(screen.loadingView());
        ASSERT_TRUE(screen.submitTask());
        if (background) foundation::NotificationCenter::defaultCenter().post(ui::ApplicationDidEnterBackgroundNotification);
        else screen.viewWillDisappear(false);
        EXPECT_FALSE(screen.submitTask());
        EXPECT_FALSE(screen.loadingView());
        // A cleared loadingView() does not prove that the overlay left the screen, so the view's
        // direct subviews are searched as well.
        EXPECT_TRUE(screen.view()->subviews().empty() ||
                    std::none_of(screen.view()->subviews().begin(), screen.view()->subviews().end(),
                                 [](const auto& v) { return dynamic_cast<MNLoadingView*>(v.get()) != nullptr; }));
        api.server().release();
        // The condition never holds, so this just lets 0.3 s pass after the release. A late answer
        // gets its chance to arrive, and it must not raise an alert.
        waitFor([] { return false; }, 0.3);
        EXPECT_EQ(alertTitleAndMessage(), "");
    }
}

} // namespace
