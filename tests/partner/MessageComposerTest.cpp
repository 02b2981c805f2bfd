// The partner messages composer on a screen of its own: how the input area grows and rides on
// the keyboard, the photo it keeps in three sizes, and which upload answers it takes.

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "community/ImageCropper.h"
#include "community/MNMediaItemUploader.h"
#include "partner/CompanionMessageComposer.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Application.h"
#include "platform/ui/KeyInput.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/NavigationController.h"
#include "tests/support/UITest.h"

namespace {

// Puts the composer over a table in a plain content view. The host callbacks mostly count their
// calls, so a test can tell what reached the screen and how often.
class MessageComposerTest : public testsupport::UITest {
protected:
    MessageComposerTest() {
        screen = std::make_shared<ui::ViewController>();
        nav = std::make_shared<ui::NavigationController>(screen);
        window = show(nav);
        content = std::make_shared<ui::View>(screen->view()->bounds());
        screen->view()->addSubview(content);
        list = std::make_shared<ui::TableView>(content->bounds());
        content->addSubview(list);
        CompanionMessageComposer::Host host;
        host.skipNextUpdate = [this] { ++skippedUpdates; };
        host.signedInUserID = [] { return std::string("user-1"); };
        host.posted = [this](const MNCompanionMessage&) { ++posted; };
        host.showServiceError = [this] { ++serviceErrors; };
        host.showTimeSkewedError = [this] { ++timeErrors; };
        // Built on the screen and with callbacks into this fixture, so it must not outlive either.
        composer = std::make_unique<CompanionMessageComposer>(*screen, host);
        composer->build(content, list);
        composer->inputViewContainer()->setHidden(false);
        // The inset that the keyboard cases subtract: a keyboard 300 high lifts the composer by
        // 300 - 34 = 266.
        composer->setBottomInset(34);
        composer->layoutInputArea();
        driver.settle();
    }
    ~MessageComposerTest() override {
        // Goes first, while the screen and the counters its callbacks write to are still there;
        // the shared keyboard and application are reset after it.
        composer.reset();
        ui::Keyboard::reset();
        ui::Application::resetForTests();
    }
    static gfx::ImageRef photo(double side) {
        return gfx::Image::draw({side, side}, 1, [side](gfx::DrawingContext& ctx) {
            ctx.setFillColor(gfx::Color::rgb(190, 60, 90));
            ctx.fillRect({0, 0, side, side});
        });
    }

    std::shared_ptr<ui::ViewController> screen;
    std::shared_ptr<ui::NavigationController> nav;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::View> content;
    std::shared_ptr<ui::TableView> list;
    std::unique_ptr<CompanionMessageComposer> composer;
    int skippedUpdates = 0, posted = 0, serviceErrors = 0, timeErrors = 0;
};

TEST_F(MessageComposerTest, TheInputAreaGrowsToItsLargestHeightAndStandsOnTheKeyboardWithTheListAboveIt) {
    const struct {
        const char* name;
        int lines;
        double keyboard; // the keyboard's height on the screen; 0: hidden
    } cases[] = {
        {"one line", 1, 0},
        {"three lines", 3, 0},
        {"more lines than fit", 20, 0},
        {"three lines over the keyboard", 3, 300},
        {"more lines than fit over the keyboard", 20, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "line";
        // Counts from 1 because the first line is already there: three lines need two breaks.
        for (int i = 1; i < c.lines; ++i) text += "\nline";
        composer->inputView()->setText(text);
        auto& center = foundation::NotificationCenter::defaultCenter();
        if (c.keyboard > 0)
            center.post(ui::KeyboardWillShowNotification,
                        {{ui::KeyboardFrameEndKey, ui::Keyboard::frameToJSON({0, 400, 375, c.keyboard})}});
        else
            center.post(ui::KeyboardWillHideNotification);
        // Lays out at once, so the frames below belong to this text and this keyboard.
        composer->layoutInputArea();

        // The bottom inset lies under the keyboard: only the rest of it lifts the composer.
        const double lifted = c.keyboard > 0 ? c.keyboard - 34 : 0;
        EXPECT_EQ(composer->keyboardHeight(), lifted);
        const ui::Rect area = composer->inputViewContainer()->frame();
        // The text height counts up to the maximum; beyond it the area stops growing. The
        // container adds 20 to it in both cases.
        const double input = std::min(composer->inputContentSizeHeight(), CompanionMessageComposer::kMaximumInputHeight);
        EXPECT_EQ(area.height, input + 20);
        EXPECT_EQ(area.maxY(), content->bounds().height - lifted);
        EXPECT_LE(area.height, CompanionMessageComposer::kMaximumInputHeight + 20);
        // The list ends exactly where the input area starts, so no row is hidden behind it.
        EXPECT_EQ(list->frame().maxY(), area.y);
        if (c.lines == 1) {
            EXPECT_LT(area.height, 50);
        } else if (c.lines == 20) {
            // Twenty lines must reach the limit itself; without this the case could pass with a
            // text that still fits.
            EXPECT_EQ(area.height, CompanionMessageComposer::kMaximumInputHeight + 20);
        }
    }
}

TEST_F(MessageComposerTest, TheCaretStaysInSightWhereverALongMessageIsTyped) {
    ui::TextView& input = *composer->inputView();
    // The tap gives the input the focus, which the typing and the key strokes after it need.
    ASSERT_TRUE(driver.tap(input));
    std::string words;
    // 80 times five characters make 400 without a single line break, so the height comes from
    // wrapping.
    for (int i = 0; i < 80; ++i) words += "word ";
    ASSERT_TRUE(driver.type(words));
    // The input area grows to its largest height, then scrolls.
    driver.settle();
    // Without scrolling the caret could not leave the box, and the cases below would prove
    // nothing.
    ASSERT_TRUE(input.isScrollEnabled());
    const struct {
        const char* name;
        std::vector<ui::KeyStroke> keys;
    } cases[] = {
        {"at the end", {}},
        {"at the start", {{ui::Key::Home, false, true}}},
        {"two lines down from the start", {{ui::Key::Home, false, true}, {ui::Key::Down}, {ui::Key::Down}}},
        {"back at the end", {{ui::Key::End, false, true}}},
    };
    // The cases build on each other: each starts with the caret and the text that the one before
    // left. The typed x makes the input react to an edit at the new place, not just to a caret
    // move.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& key : c.keys) EXPECT_TRUE(ui::sendKey(key));
        ASSERT_TRUE(driver.type("x"));
        // The input area fits itself to the text a moment after each key.
        driver.settle();
        // Caret and box are both taken in window coordinates so that they can be compared; half a
        // point is allowed for rounding.
        const ui::Rect caret = input.convert(input.caretRect(), nullptr);
        const ui::Rect box = input.frameInWindow();
        EXPECT_GE(caret.y, box.y - 0.5) << c.name;
        EXPECT_LE(caret.maxY(), box.maxY() + 0.5) << c.name;
    }
}

TEST_F(MessageComposerTest, ACroppedPhotoIsKeptInThreeSizesUntilItIsRemoved) {
    // The side of 900 is none of the kept sizes, so each must be scaled: 196 and 640 down, 1280
    // up.
    auto cropper = std::make_shared<ImageCropper>(photo(900));
    composer->imageCropperDidFinishCroppingWithImage(*cropper, photo(900));
    EXPECT_EQ(skippedUpdates, 1);
    ASSERT_TRUE(composer->picTaken());
    const struct {
        gfx::ImageRef image;
        double side;
    } sizes[] = {{composer->image196x196(), 196}, {composer->image640x640(), 640}, {composer->image1280x1280(), 1280}};
    for (const auto& s : sizes) {
        ASSERT_TRUE(s.image) << s.side;
        EXPECT_EQ(s.image->pixelWidth(), s.side);
        EXPECT_EQ(s.image->pixelHeight(), s.side);
    }
    // The thumbnail stands in the input, above the text.
    EXPECT_EQ(composer->takenPicView()->superview(), composer->inputView());
    // The inset at the top keeps the text clear of the thumbnail; it returns to 0 when the photo
    // is removed.
    EXPECT_GT(composer->inputView()->textContainerInset().top, 0);

    composer->removePic();
    EXPECT_FALSE(composer->picTaken());
    // False only if all three images are gone, so one forgotten size fails here.
    EXPECT_FALSE(composer->image196x196() || composer->image640x640() || composer->image1280x1280());
    EXPECT_EQ(composer->takenPicView()->superview(), nullptr);
    EXPECT_TRUE(composer->addButton()->isEnabled());
    EXPECT_EQ(composer->inputView()->textContainerInset().top, 0);
}

TEST_F(MessageComposerTest, OnlyTheRunningUploadsFailureReachesTheScreen) {
    const struct {
        const char* name;
        bool running;
        bool timeIssue;
        int serviceErrors, timeErrors;
    } cases[] = {
        {"the running upload fails", true, false, 1, 0},
        {"the running upload meets a wrong clock", true, true, 0, 1},
        {"an upload already replaced fails", false, false, 0, 0},
        {"an upload already replaced meets a wrong clock", false, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        serviceErrors = timeErrors = 0;
        // The test keeps its own reference, so a replaced uploader is still alive to send its late
        // answer.
        auto uploader = std::make_shared<MNMediaItemUploader>();
        composer->setMediaUploader(uploader);
        // Makes another uploader the current one. The first is then out of date, and its answer
        // must neither raise an error nor remove its successor.
        if (!c.running) composer->setMediaUploader(std::make_shared<MNMediaItemUploader>());
        if (c.timeIssue) composer->mediaItemUploaderDidFailWithTimeIssue(*uploader);
        else composer->mediaItemUploaderDidFailWithError(*uploader, std::nullopt);
        driver.settle();
        EXPECT_EQ(serviceErrors, c.serviceErrors);
        EXPECT_EQ(timeErrors, c.timeErrors);
        // The failed upload is let go; one still running stays.
        EXPECT_EQ(composer->mediaUploader() == nullptr, c.running);
        EXPECT_EQ(posted, 0);
        // Leaves no uploader behind for the next case.
        composer->setMediaUploader(nullptr);
    }
}

} // namespace
