#pragma once
// The community screen in a window of its own, on the real engine, against the site stand-in.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "community/WebSocialController.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/VisitableViewController.h"
#include "platform/ui/WebView.h"
#include "platform/ui/Window.h"
#include "tests/support/CommunitySite.h"
#include "tests/support/UITest.h"

namespace communitytest {

class CommunityScreenTest : public testsupport::UITest {
protected:
    void SetUp() override {
        ui::WebView::setEngineFactory(nullptr);
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
    }
    void TearDown() override {
        if (window) window->setHidden(true);
        // The screen and its pages go before the sites they reach (members of a test's own).
        nav.reset();
        social.reset();
        window.reset();
        root.reset();
    }

    // Shows the community for an account of `accountType`; `prepare` sets the controller up
    // before it is shown (a signed-in account, say).
    void showCommunity(long accountType = 0, const std::function<void(WebSocialController&)>& prepare = {}) {
        webHost = site.baseURL();
        webHost.pop_back();
        foundation::UserDefaults::standard().setInteger(WebSocialController::kAccountTypeKey, accountType);
        root = std::make_shared<ui::ViewController>();
        window = show(root);
        social = std::make_shared<WebSocialController>();
        social->webHost = webHost;
        social->skinNavBarTintColor = "E86A8E";
        if (prepare) prepare(*social);
        nav = std::make_shared<WebSocialNavigationController>(social);
        root->presentViewController(nav, false);
        driver.settle();
    }

    // What the site was asked for at `path`, in order.
    std::vector<testsupport::CommunitySite::Request> requests(const std::string& path) const {
        std::vector<testsupport::CommunitySite::Request> found;
        for (auto& r : site.requests())
            if (r.path == path) found.push_back(r);
        return found;
    }
    // The address of the page in the content area, or "none".
    std::string content() const {
        auto page = std::dynamic_pointer_cast<web::VisitableViewController>(social->topViewController());
        return page ? page->visitableURL() : "none";
    }

    testsupport::CommunitySite site;
    std::string webHost;
    std::shared_ptr<ui::ViewController> root;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<WebSocialController> social;
    std::shared_ptr<WebSocialNavigationController> nav;
};

} // namespace communitytest
