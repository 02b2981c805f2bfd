/*
 * Shows a grid of icon buttons and hands the picture of the marked one to the delegate.
 * viewDidLoad() builds the buttons in grid order and tags each with its index; taps and
 * selectIcon() both end in chooseProfileIcon(), which moves the mark. The choice is kept only as a
 * weak reference to the button, from which the index and the picture are read when asked for.
 */
#include "online/MNProfileIconViewController.h"

#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

using foundation::Localized;

// Indexes count from 0 but resource names from 1: index 0 gives "profile_icon_1".
std::string MNProfileIconViewController::iconName(int index) { return "profile_icon_" + std::to_string(index + 1); }

void MNProfileIconViewController::loadView() {
    ui::ViewController::loadView();
    view()->setBackgroundColor(ui::Color::whiteColor());
    contentSubview_ = std::make_shared<ui::View>(view()->bounds());
    view()->addSubview(contentSubview_);
}

void MNProfileIconViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(Localized("Choose Icon"));
    navigationItem().setRightBarButtonItem(ui::BarButtonItem::make(
        Localized("Done"), ui::BarButtonItemStyle::Plain, this, &MNProfileIconViewController::doneSelecting));
    navigationItem().setLeftBarButtonItem(ui::BarButtonItem::make(
        Localized("Cancel"), ui::BarButtonItemStyle::Plain, this, &MNProfileIconViewController::cancelSelecting));

    // Three icons a row, spread evenly over the width.
    const double width = view()->bounds().width;
    // There is one more gap than there are columns, as both edges get one. At a width of 320 the
    // gap is (320 - 3 * 80) / 4 = 20; icon 4 then sits in column 1 of row 1, at x = y = 20 + 100 =
    // 120.
    const double gap = (width - kColumns * kIconSide) / (kColumns + 1);
    for (int i = 0; i < kIconCount; ++i) {
        const double x = gap + (i % kColumns) * (kIconSide + gap), y = gap + (i / kColumns) * (kIconSide + gap);
        auto button = std::make_shared<ui::Button>(ui::Rect{x, y, kIconSide, kIconSide});
        button->setImage(ui::Image::named(iconName(i)));
        // selectedIndex() reads the grid place back from this tag.
        button->setTag(i);
        button->setAccessibilityLabel("Icon " + std::to_string(i + 1));
        button->setBorderColor(ui::Color::yellow());
        button->addTarget(this, &MNProfileIconViewController::chooseProfileIcon, ui::ControlEvent::TouchUpInside);
        contentSubview_->addSubview(button);
        icons_.push_back(button);
    }
}

// Moves the whole grid below the top bar. The buttons are placed relative to contentSubview_, so
// they follow without being laid out again.
void MNProfileIconViewController::viewWillLayoutSubviews() {
    ui::ViewController::viewWillLayoutSubviews();
    const double top = topLayoutGuideLength();
    const ui::Rect b = view()->bounds();
    contentSubview_->setFrame({0, top, b.width, b.height - top});
}

std::optional<int> MNProfileIconViewController::selectedIndex() const {
    if (auto* chosen = currentlySelected_.get()) return static_cast<int>(chosen->tag());
    return std::nullopt;
}

void MNProfileIconViewController::selectIcon(int index) {
    // Asking for the view loads it, which fills icons_; before that every index would be out of
    // range. An index outside the grid is ignored.
    if (!isViewLoaded()) view();
    if (index >= 0 && index < static_cast<int>(icons_.size())) chooseProfileIcon(*icons_[index]);
}

void MNProfileIconViewController::chooseProfileIcon(ui::Button& button) {
    // The old mark is removed before the new one is set, so at most one icon is marked, and
    // tapping the chosen icon again leaves it chosen.
    if (auto* previous = currentlySelected_.get()) {
        previous->setHighlighted(false);
        previous->setBorderWidth(0);
    }
    currentlySelected_ = &button;
    button.setBorderColor(ui::Color::yellow());
    button.setBorderWidth(1);
    button.setHighlighted(true);
}

void MNProfileIconViewController::doneSelecting() {
    // Stays empty when nothing was chosen, and the delegate is told all the same, before the
    // screen is dismissed.
    gfx::ImageRef image;
    if (auto* chosen = currentlySelected_.get()) image = chosen->imageView().image();
    if (auto* d = delegate_.get()) d->profileIconControllerDidSelectImage(*this, image);
    dismissViewController(true);
}

void MNProfileIconViewController::cancelSelecting() { dismissViewController(true); }
