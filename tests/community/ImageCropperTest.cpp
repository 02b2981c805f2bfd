// The "Move and Scale" cropper: fitting, the focus square on screens of several heights, the
// starting zoom and position, and the crop.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "community/ImageCropper.h"
#include "platform/graphics/DrawingContext.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Screen.h"
#include "tests/support/UITest.h"

namespace {

// Puts the cropper on a screen and checks the frames, zoom scales and pixels that come out. Apart
// from the fitting test, which calls a static function, the tests go through the fixture's
// present(), then read the scroll view or call the cropper's finish and cancel methods directly.
// Answers come back through this recorder, which counts the calls and keeps the last image. Many
// expected numbers follow from a 375-point square in a 375 x 603 area.
struct CropAnswers : ImageCropperDelegate {
    void imageCropperDidFinishCroppingWithImage(ImageCropper&, const gfx::ImageRef& image) override {
        ++finished;
        cropped = image;
    }
    void imageCropperDidCancel(ImageCropper&) override { ++cancelled; }
    int finished = 0;
    int cancelled = 0;
    gfx::ImageRef cropped;
};

// A photo with a red left half and a blue right half.
gfx::ImageRef photo(int width, int height) {
    // Scale 1 makes one point one pixel, so pixelAt() can be compared with the drawing's own
    // coordinates.
    return gfx::Image::draw({double(width), double(height)}, 1, [&](gfx::DrawingContext& ctx) {
        ctx.setFillColor(gfx::Color::redColor());
        ctx.fillRect({0, 0, width / 2.0, double(height)});
        ctx.setFillColor(gfx::Color::blueColor());
        ctx.fillRect({width / 2.0, 0, width / 2.0, double(height)});
    });
}

class ImageCropperTest : public testsupport::UITest {
protected:
    // The rounding test changes the shared screen size; it is put back here even when an assertion
    // ends the test early.
    ~ImageCropperTest() override { ui::Screen::reset(); }

    // The cropper inside a navigation controller in a window, laid out.
    std::shared_ptr<ImageCropper> present(const gfx::ImageRef& image) {
        auto cropper = std::make_shared<ImageCropper>(image);
        cropper->setDelegate(&answers);
        navigation = std::make_shared<ui::NavigationController>(cropper);
        window = show(navigation);
        // Frames and insets are read straight after this returns, so the layout has to run now. A
        // second call replaces the navigation controller and window, which gives the loops below a
        // fresh screen per case.
        ui::View::layoutAllWindows();
        return cropper;
    }

    // The cropper is given this member's address. Members are destroyed in reverse order, so
    // declaring it first keeps it alive until the navigation controller and window are gone.
    CropAnswers answers;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// The long side becomes 1280 whether that shrinks or enlarges: 4000 x 3000 is scaled by 0.32 to
// 1280 x 960, and 100 x 50 by 12.8 to 1280 x 640. A null photo gives null back.
TEST_F(ImageCropperTest, PhotosAreFittedTo1280) {
    struct Case {
        int width, height, fittedWidth, fittedHeight;
    } cases[] = {{4000, 3000, 1280, 960}, {640, 480, 1280, 960}, {3000, 4000, 960, 1280},
                 {1280, 1280, 1280, 1280}, {100, 50, 1280, 640}};
    for (const auto& c : cases) {
        auto fitted = ImageCropper::fittedImage(photo(c.width, c.height));
        ASSERT_TRUE(fitted);
        EXPECT_EQ(fitted->pixelWidth(), c.fittedWidth) << c.width << "x" << c.height;
        EXPECT_EQ(fitted->pixelHeight(), c.fittedHeight) << c.width << "x" << c.height;
        EXPECT_EQ(fitted->scale(), 1);
    }
    EXPECT_FALSE(ImageCropper::fittedImage(nullptr));
}

TEST_F(ImageCropperTest, TheScreenHasItsTitleButtonsAndFocusSquare) {
    auto cropper = present(photo(4000, 3000));
    EXPECT_EQ(cropper->title(), "Move and Scale");
    EXPECT_EQ(cropper->navigationItem().rightBarButtonItem()->displayTitle(), "Done");
    EXPECT_EQ(cropper->navigationItem().leftBarButtonItem()->displayTitle(), "Cancel");
    EXPECT_EQ(cropper->width(), 375);
    auto* scroll = cropper->scrollView();
    EXPECT_EQ(scroll->frame(), (gfx::Rect{0, 0, 375, 603}));
    // The inset is half of what the square leaves free: (603 - 375) / 2 = 114. The bottom shade
    // therefore starts at 114 + 375 = 489.
    EXPECT_EQ(scroll->contentInset(), (gfx::EdgeInsets{114, 0, 114, 0}));
    EXPECT_TRUE(scroll->alwaysBounceHorizontal());
    EXPECT_TRUE(scroll->alwaysBounceVertical());
    EXPECT_FALSE(scroll->showsHorizontalScrollIndicator());
    EXPECT_FALSE(scroll->showsVerticalScrollIndicator());

    EXPECT_EQ(cropper->topShade()->frame(), (gfx::Rect{0, 0, 375, 114}));
    EXPECT_EQ(cropper->bottomShade()->frame(), (gfx::Rect{0, 489, 375, 114}));
    EXPECT_EQ(cropper->outline()->frame(), (gfx::Rect{0, 114, 375, 375}));
    EXPECT_EQ(cropper->topShade()->fillColor(), gfx::Color::white(0, 0.5));
    EXPECT_FALSE(cropper->topShade()->strokeColor());
    EXPECT_EQ(cropper->outline()->strokeColor(), gfx::Color::whiteColor());
    EXPECT_FALSE(cropper->outline()->fillColor());
    // Each layout pass lays one set of shades, not one more.
    ui::View::layoutAllWindows();
    cropper->view()->setNeedsLayout();
    ui::View::layoutAllWindows();
    int shapes = 0;
    for (auto& v : cropper->contentSubview()->subviews()) shapes += dynamic_cast<ui::ShapeView*>(v.get()) != nullptr;
    EXPECT_EQ(shapes, 3);

    EXPECT_EQ(answers.finished + answers.cancelled, 0);
    cropper->cancelCropping();
    EXPECT_EQ(answers.cancelled, 1);
}

// The visible height is the screen height less 64. A visible height of 376 gives an inset of 0.5,
// which goes down to 0, and 378 gives 1.5, which goes up to 2; rounding halves up would fail the
// first and truncation the second.
TEST_F(ImageCropperTest, TheInsetRoundsHalvesToEven) {
    struct Case {
        double screenHeight, inset;
    } cases[] = {{667, 114}, {64 + 376, 0}, {64 + 378, 2}, {64 + 377, 1}, {64 + 379, 2}};
    for (const auto& c : cases) {
        ui::Screen::setSize({375, c.screenHeight});
        auto cropper = present(photo(640, 480));
        EXPECT_EQ(cropper->scrollView()->contentInset().top, c.inset) << c.screenHeight;
        EXPECT_EQ(cropper->scrollView()->contentInset().bottom, c.inset) << c.screenHeight;
    }
}

TEST_F(ImageCropperTest, ItStartsWithTheShortSideFillingTheCentredSquare) {
    struct Case {
        int width, height;
        gfx::Point offset;
    } cases[] = {
        // 1280 x 960 at 375/960: 500 wide, centred horizontally.
        {4000, 3000, {(500 - 375) * 0.5, -114}},
        // 960 x 1280: 500 high, centred vertically below the inset.
        {3000, 4000, {0, (500 - 375) * 0.5 - 114}},
        // A square fills the square exactly.
        {2000, 2000, {0, -114}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        auto cropper = present(photo(c.width, c.height));
        auto* scroll = cropper->scrollView();
        // The scale that makes the fitted short side 375 points long. Dividing 375 by it gives
        // that side back in pixels, 375 / 0.390625 = 960, which is the crop size expected below.
        const double minimum = c.width == c.height ? 375.0 / 1280 : 375.0 / 960;
        EXPECT_DOUBLE_EQ(scroll->minimumZoomScale(), minimum);
        EXPECT_DOUBLE_EQ(scroll->maximumZoomScale(), minimum * 10);
        EXPECT_DOUBLE_EQ(scroll->zoomScale(), minimum);
        EXPECT_NEAR(scroll->contentOffset().x, c.offset.x, 1e-9);
        EXPECT_NEAR(scroll->contentOffset().y, c.offset.y, 1e-9);
        // The content follows the zoom.
        EXPECT_NEAR(scroll->contentSize().width, cropper->image()->pixelWidth() * minimum, 1e-9);
        EXPECT_NEAR(scroll->contentSize().height, cropper->image()->pixelHeight() * minimum, 1e-9);

        // The centred crop at that zoom is the short side of the fitted photo.
        cropper->finishCropping();
        ASSERT_TRUE(answers.cropped);
        const int side = std::min(cropper->image()->pixelWidth(), cropper->image()->pixelHeight());
        EXPECT_EQ(answers.cropped->pixelWidth(), side);
        EXPECT_EQ(answers.cropped->pixelHeight(), side);
        // Cleared so that the next case cannot pass its null check on this case's image.
        answers.cropped.reset();
    }
}

TEST_F(ImageCropperTest, TheCropFollowsZoomAndPanAndIsCutToThePhoto) {
    auto cropper = present(photo(4000, 3000)); // 1280 x 960, red then blue
    auto* scroll = cropper->scrollView();
    // Twice the minimum at the left edge: a 480-pixel square of red at the top left.
    scroll->setZoomScale(2 * 375.0 / 960);
    // Offsets count zoomed points, so the zoom is set first. An x of 0 and a y of minus the inset
    // put the photo's corner in the square's corner, and 375 / 0.78125 gives 480 pixels, inside
    // the 640-pixel red half.
    scroll->setContentOffset({0, -114});
    EXPECT_NEAR(cropper->cropRect().width, 480, 1e-9);
    cropper->finishCropping();
    ASSERT_TRUE(answers.cropped);
    EXPECT_EQ(answers.cropped->pixelWidth(), 480);
    EXPECT_EQ(answers.cropped->pixelAt(10, 10), gfx::Color::redColor());
    EXPECT_EQ(answers.cropped->pixelAt(470, 470), gfx::Color::redColor());

    // Dragged past the right edge: only the part over the photo is kept.
    scroll->setZoomScale(375.0 / 960);
    // 250 points at 0.390625 are 640 pixels, so the square covers 640 to 1600 of a photo that ends
    // at 1280. That leaves 640 columns, starting where blue begins.
    scroll->setContentOffset({250, -114});
    cropper->finishCropping();
    ASSERT_TRUE(answers.cropped);
    EXPECT_EQ(answers.cropped->pixelWidth(), 1280 - 640);
    EXPECT_EQ(answers.cropped->pixelHeight(), 960);
    EXPECT_EQ(answers.cropped->pixelAt(10, 10), gfx::Color::blueColor());
    // The first image stayed in the recorder, so the count is what proves the second call arrived.
    EXPECT_EQ(answers.finished, 2);
}

} // namespace
