/*
 * Builds a sideways paging view in code, with one instruction text and one picture to a page and a
 * row of dots below. loadView creates the scroll view and the dots, and viewDidLoad then fills the
 * pages, so both members must exist before setupEmailInstructionsUI or scrollViewDidScroll runs.
 * Afterwards control flows one way: the scroll offset picks the dot.
 */
#include "online/EmailRestoreViewController.h"

#include <cstdio>

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

using foundation::Localized;

namespace {
constexpr double kPageControlHeight = 36;
// Subtracted from the frame height in both loadView and setupEmailInstructionsUI, so the two
// layouts change together.
constexpr double kBarsHeight = 64;
} // namespace

// A page outside 0 to 4 gives an empty text, so raising kPages without adding a case here leaves
// the extra labels blank.
std::string EmailRestoreViewController::instruction(int page) {
    switch (page) {
    case 0:
        return Localized("If you\u2019ve sent yourself a backup email and would like to restore the data, first find the "
                         "email message on your iOS device. The subject line will be: Menolia Backup.");
    case 1:
        return Localized("In the backup email message open the attachment by pressing the bottom row of the email (it "
                         "should read menolia_date_backup).");
    case 2: return Localized("Press the alert button: Open in Menolia.");
    case 3: return Localized("Press Restore when Menolia app launches.");
    case 4: return Localized("Your Menolia data will be successfully restored.");
    default: return {};
    }
}

// The interface file: the paging scroll view over the screen, the page dots under it.
void EmailRestoreViewController::loadView() {
    const ui::Size frame = ApplicationFrameSize();
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, frame.width, frame.height});
    root->setBackgroundColor(ui::Color::whiteColor());
    const double contentHeight = frame.height - kBarsHeight;
    // On a 320 by 480 frame the content height is 416, the scroll view takes 380 of it, and the
    // dots fill the remaining 36 from y 380.
    restoreEmailScrollView_ = std::make_shared<ui::ScrollView>(ui::Rect{0, 0, frame.width, contentHeight - kPageControlHeight});
    // Without this the system may inset the content for the bars and shift the fixed label and
    // picture positions.
    restoreEmailScrollView_->setContentInsetAdjustmentBehavior(ui::ContentInsetAdjustment::Never);
    restoreEmailScrollView_->setShowsHorizontalScrollIndicator(false);
    restoreEmailScrollView_->setShowsVerticalScrollIndicator(false);
    restoreEmailScrollView_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    root->addSubview(restoreEmailScrollView_);
    pageInstructionsControl_ = std::make_shared<ui::PageControl>(
        ui::Rect{0, contentHeight - kPageControlHeight, frame.width, kPageControlHeight});
    pageInstructionsControl_->setNumberOfPages(kPages);
    pageInstructionsControl_->pageIndicatorTintColor = ui::Color::lightGray();
    pageInstructionsControl_->currentPageIndicatorTintColor = ui::Color::rgb(0, 122, 255);
    // The dots only show the page; no handler here would scroll the view if a tap changed them.
    pageInstructionsControl_->setUserInteractionEnabled(false);
    root->addSubview(pageInstructionsControl_);
    setView(root);
}

void EmailRestoreViewController::viewDidLoad() {
    setTitle(Localized("Email"));
    setupEmailInstructionsUI();
}

void EmailRestoreViewController::setupEmailInstructionsUI() {
    const ui::Size frame = ApplicationFrameSize();
    const double w = frame.width;
    restoreEmailScrollView_->setContentSize({kPages * w, frame.height - kBarsHeight});
    restoreEmailScrollView_->setPagingEnabled(true);
    restoreEmailScrollView_->setDelegate(this);
    for (int i = 0; i < kPages; ++i) {
        // Page i starts at i * w, with 10 points free on each side: for w 320 and i 2 the label
        // runs from 650 to 950 on a page that ends at 960.
        auto label = std::make_shared<ui::Label>(ui::Rect{i * w + 10, 5, w - 20, 80});
        label->setFont(ui::Font::systemFont(13));
        label->setNumberOfLines(10);
        label->setText(instruction(i));
        restoreEmailScrollView_->addSubview(label);
        char name[16];
        // Picture names count from 1, so pages 0 to 4 load 01restore to 05restore; nine characters
        // and the terminator fit the buffer.
        std::snprintf(name, sizeof name, "%02drestore", i + 1);
        auto picture = std::make_shared<ui::ImageView>(ui::Rect{i * w + (w - 156) / 2, 90, 156, 325});
        picture->setImage(ui::Image::named(name));
        restoreEmailScrollView_->addSubview(picture);
    }
}

void EmailRestoreViewController::scrollViewDidScroll(ui::ScrollView& scrollView) {
    const double width = scrollView.frame().width;
    // Guards the division below, whose result could not be converted to a page number for a zero
    // width.
    if (width <= 0) return;
    // The cast cuts off the fraction: at width 320 an offset of 319 is still page 0, and 320 is
    // page 1.
    pageInstructionsControl_->setCurrentPage(static_cast<int>(scrollView.contentOffset().x / width));
}
