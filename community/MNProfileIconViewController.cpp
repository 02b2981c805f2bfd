/*
 * Lays out a grid of tappable icon buttons and reports the picked one to a weakly held delegate.
 * viewDidLoad builds the buttons and gives each its grid index as tag. A tap passes through
 * iconTapped to selectIcon, which stores the index in selected_, and done turns that index back
 * into an image by name.
 */
#include "community/MNProfileIconViewController.h"

#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/ui/BarItems.h"

using foundation::Localized;

// Grid indexes start at 0 and resource names at 1: index 0 gives "profile_icon_1", index 5
// "profile_icon_6".
std::string MNProfileIconViewController::iconName(int index) { return "profile_icon_" + std::to_string(index + 1); }

void MNProfileIconViewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    setTitle(Localized("Choose Icon"));
    view()->setBackgroundColor(ui::Color::whiteColor());
    navigationItem().setLeftBarButtonItem(
        ui::BarButtonItem::make(Localized("Cancel"), ui::BarButtonItemStyle::Plain, this, &MNProfileIconViewController::cancel));
    navigationItem().setRightBarButtonItem(
        ui::BarButtonItem::make(Localized("Done"), ui::BarButtonItemStyle::Done, this, &MNProfileIconViewController::done));
    // selectIcon enables the button again.
    navigationItem().rightBarButtonItem()->setEnabled(false);

    // Three icons a row, spread evenly over the width.
    const int columns = 3;
    const double width = ApplicationFrameSize().width;
    // Three icons leave four gaps. At width 320: (320 - 240) / 4 = 20.
    const double gap = (width - columns * kIconSide) / (columns + 1);
    for (int i = 0; i < kIconCount; ++i) {
        // The integer division gives the row. With gap 20, i = 4 is column 1, row 1: x = 120, y =
        // 184.
        const double x = gap + (i % columns) * (kIconSide + gap), y = 84 + (i / columns) * (kIconSide + gap);
        auto button = std::make_shared<ui::Button>(ui::Rect{x, y, kIconSide, kIconSide});
        button->setImage(ui::Image::named(iconName(i)));
        button->setTag(i);
        button->setAccessibilityLabel("Icon " + std::to_string(i + 1));
        button->setCornerRadius(10);
        button->setClipsToBounds(true);
        button->addTarget(this, &MNProfileIconViewController::iconTapped, ui::ControlEvent::TouchUpInside);
        view()->addSubview(button);
        icons_.push_back(button);
    }
}

void MNProfileIconViewController::iconTapped(ui::Button& button) { selectIcon(static_cast<int>(button.tag())); }

void MNProfileIconViewController::selectIcon(int index) {
    if (index < 0 || index >= kIconCount) return;
    selected_ = index;
    // Walks the buttons that exist, so a call before viewDidLoad touches none.
    for (int i = 0; i < static_cast<int>(icons_.size()); ++i) {
        icons_[i]->setBorderWidth(i == index ? 3 : 0);
        icons_[i]->setBorderColor(ui::Color::rgb(0, 122, 255));
    }
    if (auto item = navigationItem().rightBarButtonItem()) item->setEnabled(true);
}

void MNProfileIconViewController::done() {
    if (!selected_) return;
    const auto image = ui::Image::named(iconName(*selected_));
    // The delegate may be gone by now; the screen closes either way.
    if (auto* d = delegate_.get()) d->profileIconControllerDidSelectImage(*this, image);
    dismissViewController(true);
}

void MNProfileIconViewController::cancel() { dismissViewController(true); }
