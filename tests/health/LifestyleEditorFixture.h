#pragma once
// The day-note editor on 2 April 2018 over a launched home screen, opened at its Lifestyle tab:
// the starting point of the lifestyle screens' tests.
#include <memory>

#include <gtest/gtest.h>

#include "calendar/TabbedNotesViewController.h"
#include "calendar/TopTabViewController.h"
#include "health/MNLifestyleViewController.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Clock.h"
#include "platform/ui/Screen.h"
#include "tests/shell/ShellFixture.h"

namespace lifestyletest {

class LifestyleEditorTest : public shelltest::ShellTest {
protected:
    ~LifestyleEditorTest() override { ui::Screen::reset(); }

    void SetUp() override {
        shelltest::ShellTest::SetUp();
        foundation::Clock::setWall(testsupport::LocalDate(2018, 4, 2, 9));
        RegisterDefaultSettings();
        launch();
        advance(1);
        ASSERT_TRUE(home());
    }
    // Opens the editor on 2 April 2018 at its Lifestyle tab.
    MNLifestyleViewController& openLifestyleTab() {
        auto editor = std::make_shared<TabbedNotesViewController>();
        editor->setDate(testsupport::LocalDate(2018, 4, 2, 9));
        editorNav_ = std::make_shared<ui::NavigationController>(editor);
        app().mainNavController()->presentViewController(editorNav_, false);
        advance(TopTabViewController::kDefaultSelectionDelay + 0.1);
        driver.settle();
        editor_ = editor;
        EXPECT_TRUE(testsupport::ok(driver.tap("Lifestyle")));
        return *editor->lifestyleTab();
    }
    // Opens the tab and taps one of its rows, giving the screen it pushed.
    template <class Screen>
    Screen* openFromTab(const char* row) {
        openLifestyleTab();
        EXPECT_TRUE(testsupport::ok(driver.tap(row)));
        auto* screen = dynamic_cast<Screen*>(editorNav_->topViewController());
        EXPECT_TRUE(screen);
        return screen;
    }

    std::shared_ptr<ui::NavigationController> editorNav_;
    std::shared_ptr<TabbedNotesViewController> editor_;
};

} // namespace lifestyletest
