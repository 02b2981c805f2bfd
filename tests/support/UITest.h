#pragma once
#include <memory>

#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace testsupport {

// A driver step as a test assertion that carries the driver's reason.
inline testing::AssertionResult ok(const ui::Driver::Result& r) {
    return r ? testing::AssertionSuccess() : testing::AssertionFailure() << r.error;
}

// The application test environment for screens: a driver, and `show` to put a screen in a
// new key window.
class UITest : public AppTest {
protected:
    std::shared_ptr<ui::Window> show(std::shared_ptr<ui::ViewController> root) {
        auto w = std::make_shared<ui::Window>();
        w->setRootViewController(std::move(root));
        w->makeKeyAndVisible();
        return w;
    }

    ui::Driver driver;
};

} // namespace testsupport
