#pragma once
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Locale.h"
#include "platform/foundation/Reachability.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/online/BackupTestSupport.h"

namespace backupservicetest {

// What the screens told a test's delegate, in order; the delegate answers `answer` where the
// screen asks whether it was handled.
struct HeardLog {
    std::vector<std::string> log;
    bool answer = true;
    bool heard(std::string what) {
        log.push_back(std::move(what));
        return answer;
    }
};

// The account's screens over the service stand-ins: a root screen the test shows in a key window,
// and a driver. Alerts, the network, the locale and the screen are put back at the end.
class OnlineScreenTest : public BackupServiceTest {
protected:
    ~OnlineScreenTest() override {
        ui::AlertBox::dismissAllForTests();
        foundation::Reachability::setInternetStatus(foundation::Reachability::Status::ViaWiFi);
        foundation::Locale::reset();
        window.reset();
        ui::Screen::reset();
        runLoop();
    }

    // `top` (the root, or a stack holding it) in a fresh key window.
    void showInWindow(const std::shared_ptr<ui::ViewController>& top) {
        window = std::make_shared<ui::Window>();
        window->setRootViewController(top);
        window->makeKeyAndVisible();
        driver.settle();
    }
    ui::AlertBox* alert() const { return ui::AlertBox::current(); }
    // Snapshots are kept where MENOLIA_SHOTS points, else in the test's own folder.
    std::filesystem::path shot(const std::string& name) const {
        const char* keep = std::getenv("MENOLIA_SHOTS");
        return (keep && *keep ? std::filesystem::path(keep) : folder_.path()) / name;
    }

    ui::Driver driver;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> root = std::make_shared<ui::ViewController>();
};

} // namespace backupservicetest
