#pragma once
#include <cmath>
#include <memory>
#include <string>

#include "platform/ui/Driver.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tests/support/TestEnvironment.h"

namespace testsupport {

// A driver step as a test assertion that carries the driver's reason.
inline testing::AssertionResult ok(const ui::Driver::Result& r) {
    return r ? testing::AssertionSuccess() : testing::AssertionFailure() << r.error;
}

// Two colours alike in each channel within `tolerance` (0..1), as drawn pictures are compared.
inline bool near(const ui::Color& a, const ui::Color& b, double tolerance = 0.02) {
    return std::abs(a.red - b.red) < tolerance && std::abs(a.green - b.green) < tolerance &&
           std::abs(a.blue - b.blue) < tolerance;
}

// "R,G,B" in 0..255, for the message of a failed colour check.
inline std::string rgbText(const ui::Color& c) {
    return std::to_string(std::lround(c.red * 255)) + "," + std::to_string(std::lround(c.green * 255)) + "," +
           std::to_string(std::lround(c.blue * 255));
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
