/*
 * Builds a dimmed full-screen view with a panel of item rows and a separate button that dismisses
 * it. The items are fixed at construction, laid out once when the view loads, and copied into a
 * log shared by all sheets when the sheet appears. A sheet that is built but never appears leaves
 * no entry.
 */
#include "platform/ui/ShareSheet.h"

#include <algorithm>

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/Screen.h"
#include "platform/ui/View.h"

namespace ui {

namespace {

// A function-local static, so the log is built at first use and one list serves every sheet.
std::vector<std::vector<std::string>>& sharedLog() {
    static std::vector<std::vector<std::string>> log;
    return log;
}

constexpr double kMargin = 8;
constexpr double kRowHeight = 57;
constexpr double kCorner = 13;

} // namespace

ShareSheet::ShareSheet(std::vector<std::string> items) : items_(std::move(items)) {
    setModalPresentationStyle(ModalPresentationStyle::OverFullScreen);
}

void ShareSheet::loadView() {
    const Rect bounds = Screen::bounds();
    auto root = std::make_shared<View>(bounds);
    root->setBackgroundColor(Color::white(0, 0.4));

    // The items in one rounded panel, "Cancel" in another below it.
    const double width = bounds.width - 2 * kMargin;
    const double cancelY = bounds.height - kMargin - kRowHeight;
    // Laid out from the bottom up. On a screen 667 high with two items, cancelY is 667 - 8 - 57 =
    // 602, the panel is 114 high and panelY is 602 - 8 - 114 = 480. With no items the panel keeps
    // the height of one blank row.
    const double panelHeight = kRowHeight * static_cast<double>(std::max<size_t>(items_.size(), 1));
    const double panelY = cancelY - kMargin - panelHeight;

    auto panel = std::make_shared<View>(Rect{kMargin, panelY, width, panelHeight});
    panel->setBackgroundColor(Color::white(0.97));
    panel->setCornerRadius(kCorner);
    for (size_t i = 0; i < items_.size(); ++i) {
        auto label = std::make_shared<Label>(
            Rect{16, kRowHeight * static_cast<double>(i), width - 32, kRowHeight}, items_[i]);
        label->setFont(Font::systemFont(15));
        label->setTextColor(Color::darkGray());
        label->setTextAlignment(TextAlignment::Center);
        label->setLineBreakMode(LineBreakMode::TruncateMiddle);
        panel->addSubview(label);
    }
    root->addSubview(panel);

    auto cancelButton = Button::make(ButtonType::System, Rect{kMargin, cancelY, width, kRowHeight});
    cancelButton->setTitle("Cancel");
    cancelButton->titleLabel().setFont(Font::boldSystemFont(20));
    cancelButton->setBackgroundColor(Color::whiteColor());
    cancelButton->setCornerRadius(kCorner);
    cancelButton->addTarget(this, &ShareSheet::cancel, ControlEvent::TouchUpInside);
    root->addSubview(cancelButton);
    setView(root);
}

void ShareSheet::viewDidAppear(bool) { sharedLog().push_back(items_); }

void ShareSheet::cancel() { dismissViewController(true); }

// A reference to the live log, not a copy: it grows as sheets appear and is emptied by
// resetSharedItems.
const std::vector<std::vector<std::string>>& ShareSheet::sharedItems() { return sharedLog(); }

void ShareSheet::resetSharedItems() { sharedLog().clear(); }

} // namespace ui
