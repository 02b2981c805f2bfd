#pragma once
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Application.h"
#include "platform/ui/Driver.h"
#include "platform/ui/Screen.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace uitest {

// The application test environment with a fresh UI layer: no windows, alerts, animations or
// first responder, the standard screen.
class UITest : public testsupport::AppTest {
protected:
    UITest() {
        ui::Application::resetForTests();
        ui::Screen::reset();
    }
    ~UITest() override { ui::Application::resetForTests(); }

    // Shows `root` in a new key window.
    std::shared_ptr<ui::Window> show(std::shared_ptr<ui::ViewController> root) {
        auto w = std::make_shared<ui::Window>();
        w->setRootViewController(std::move(root));
        w->makeKeyAndVisible();
        return w;
    }

    ui::Driver driver;
};

// A screen that writes its appearance calls into a shared log ("A will-appear", ...).
class LoggingController : public ui::ViewController {
public:
    LoggingController(std::string name, std::shared_ptr<std::vector<std::string>> log)
        : name_(std::move(name)), log_(std::move(log)) {}
    void viewDidLoad() override { log_->push_back(name_ + " load"); }
    void viewWillAppear(bool) override { log_->push_back(name_ + " will-appear"); }
    void viewDidAppear(bool) override { log_->push_back(name_ + " did-appear"); }
    void viewWillDisappear(bool) override {
        log_->push_back(name_ + " will-disappear" + (isMovingFromParentViewController() ? " (leaving)" : "") +
                        (isBeingDismissed() ? " (dismissed)" : ""));
    }
    void viewDidDisappear(bool) override { log_->push_back(name_ + " did-disappear"); }

private:
    std::string name_;
    std::shared_ptr<std::vector<std::string>> log_;
};

} // namespace uitest
