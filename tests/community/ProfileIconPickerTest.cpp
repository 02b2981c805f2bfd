// The grid of ready-made profile icons: the yellow mark of the choice, Done and Cancel.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "online/MNProfileIconViewController.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/UITest.h"

namespace {

// A null image is recorded like any other, so the vector's size tells "Done with no choice" (one
// entry) from "not told at all" (none).
struct IconAnswers : MNProfileIconViewControllerDelegate {
    std::vector<gfx::ImageRef> images;
    void profileIconControllerDidSelectImage(MNProfileIconViewController&, const gfx::ImageRef& image) override {
        images.push_back(image);
    }
};

// The answers belong to the fixture, not to a picker, so they add up when a test opens the picker
// more than once.
class ProfileIconPickerTest : public testsupport::UITest {
protected:
    // Each call builds a new host and window. The picker is presented with animation, so the
    // driver must settle before its buttons can be tapped.
    std::shared_ptr<MNProfileIconViewController> open() {
        host = std::make_shared<ui::ViewController>();
        window = show(host);
        auto picker = std::make_shared<MNProfileIconViewController>();
        picker->setDelegate(&answers);
        host->presentViewController(std::make_shared<ui::NavigationController>(picker), true);
        driver.settle();
        return picker;
    }
    // "1" for a button marked as chosen, "0" for one that is not.
    static std::string marks(const MNProfileIconViewController& picker) {
        // Gives one character per button, in grid order. Border width, highlight and, for a chosen
        // button, colour must agree; a half-updated button gives "?" and so fails every comparison
        // made here.
        std::string out;
        for (const auto& b : picker.iconButtons())
            out += (b->borderWidth() == 1 && b->isHighlighted() && b->borderColor() == gfx::Color::yellow()) ? "1"
                   : (b->borderWidth() == 0 && !b->isHighlighted())                                       ? "0"
                                                                                                           : "?";
        return out;
    }

    std::shared_ptr<ui::ViewController> host;
    std::shared_ptr<ui::Window> window;
    IconAnswers answers;
};

TEST_F(ProfileIconPickerTest, ChoosingMovesTheYellowMarkAndDoneHandsOverThatIcon) {
    auto picker = open();
    EXPECT_EQ(picker->contentSubview()->frame().y, picker->topLayoutGuideLength());
    EXPECT_EQ(marks(*picker), "000000000");
    // Labels count from 1 and positions from 0, so "Icon 2" marks the second character, and "Icon
    // 9" below gives selectedIndex 8.
    ASSERT_TRUE(driver.tap("Icon 2"));
    EXPECT_EQ(marks(*picker), "010000000");
    ASSERT_TRUE(driver.tap("Icon 9"));
    EXPECT_EQ(marks(*picker), "000000001");
    EXPECT_EQ(picker->selectedIndex(), 8);
    if (const char* keep = std::getenv("MENOLIA_SHOTS"); keep && *keep) {
        EXPECT_TRUE(testsupport::ok(driver.snapshot(std::filesystem::path(keep) / "icon-picker.png")));
    }
    ASSERT_TRUE(driver.tap("Done"));
    ASSERT_EQ(answers.images.size(), 1u);
    EXPECT_EQ(answers.images[0], ui::Image::named(MNProfileIconViewController::iconName(8)));
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

TEST_F(ProfileIconPickerTest, DoneWithoutAChoiceTellsNoImageAndCancelTellsNothing) {
    open();
    ASSERT_TRUE(driver.tap("Done"));
    // Done reports even when nothing was chosen: one call, carrying a null image, which the
    // delegate must be ready for.
    ASSERT_EQ(answers.images.size(), 1u);
    EXPECT_EQ(answers.images[0], nullptr);
    EXPECT_EQ(host->presentedViewController(), nullptr);

    // The entry from the first picker is still recorded, so a count that stays at 1 proves that
    // Cancel dropped the choice of "Icon 4" without a call.
    open();
    ASSERT_TRUE(driver.tap("Icon 4"));
    ASSERT_TRUE(driver.tap("Cancel"));
    EXPECT_EQ(answers.images.size(), 1u);
    EXPECT_EQ(host->presentedViewController(), nullptr);
}

} // namespace
