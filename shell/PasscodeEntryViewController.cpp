/*
 * Shows one passcode step as four box images between a title and a message. It keeps no digits: a
 * caller fills or empties a box by its index, and only the image changes. The views are built in
 * viewDidLoad from the screen's width, and the accessors call view() first so that these exist
 * before they are dereferenced.
 */
#include "shell/PasscodeEntryViewController.h"

#include <cmath>
#include <string>

#include "platform/graphics/Font.h"
#include "platform/graphics/Image.h"
#include "platform/ui/Screen.h"

namespace {
constexpr const char* kBoxEmpty = "passcode_box.png";
constexpr const char* kBoxSet = "passcode_box_set.png";
} // namespace

PasscodeEntryViewController::PasscodeEntryViewController() = default;

void PasscodeEntryViewController::loadView() {
    const double width = ui::Screen::applicationFrame().width;
    auto root = std::make_shared<ui::View>(ui::Rect{0, 0, width, 240});
    root->setBackgroundColor(ui::Color::clear());
    root->setAutoresizingMask(ui::Autoresizing::FlexibleSize);
    setView(root);
}

void PasscodeEntryViewController::viewDidLoad() {
    auto v = view();
    const double width = ui::Screen::applicationFrame().width;
    // The boxes share the width left after 64 points for margins and gaps, rounded down to whole
    // points: at a width of 320, w is 64 and the boxes start at 25, 97, 169 and 241.
    const double w = std::floor((width - 64) * 0.25);

    titleView_ = std::make_shared<ui::Label>(ui::Rect{10, 25, width - 20, 26});
    titleView_->setTextAlignment(ui::TextAlignment::Center);
    titleView_->setFont(gfx::Font::systemFont(19));
    titleView_->setTextColor(ui::Color::white(0.2));
    titleView_->setAdjustsFontSizeToFitWidth(true);
    titleView_->setMinimumScaleFactor(0.5);
    v->addSubview(titleView_);

    // The first box is w + 9 high, the others 1.15 w: the layout the lock has always had.
    double x = kBoxLeft;
    for (int i = 0; i < 4; ++i) {
        const double height = i == 0 ? w + 9 : 1.15 * w;
        auto box = std::make_shared<ui::ImageView>(ui::Rect{x, kBoxTop, w, height});
        box->setImage(ui::Image::named(kBoxEmpty));
        box->setAccessibilityLabel("Passcode box " + std::to_string(i + 1));
        v->addSubview(box);
        codeViews_[static_cast<std::size_t>(i)] = box;
        x += w + kBoxGap;
    }

    // Placed from the taller boxes' height, 18 points below them: with w at 64 the top is 67 +
    // 73.6 + 18 = 158.6.
    messageView_ = std::make_shared<ui::Label>(ui::Rect{(width - 250) / 2, kBoxTop + 1.15 * w + 18, 250, 30});
    messageView_->setTextAlignment(ui::TextAlignment::Center);
    messageView_->setFont(gfx::Font::systemFont(15));
    messageView_->setTextColor(ui::Color::white(0.2));
    messageView_->setAdjustsFontSizeToFitWidth(true);
    messageView_->setMinimumScaleFactor(0.5);
    v->addSubview(messageView_);
}

// An index outside 0-3 throws std::out_of_range from at(), a negative one too, since the cast
// makes it huge. setCode and resetCode check theirs beforehand.
ui::ImageView& PasscodeEntryViewController::codeView(int index) {
    view();
    return *codeViews_.at(static_cast<std::size_t>(index));
}

ui::Label& PasscodeEntryViewController::titleView() {
    view();
    return *titleView_;
}

ui::Label& PasscodeEntryViewController::messageView() {
    view();
    return *messageView_;
}

void PasscodeEntryViewController::setCode(int index) {
    if (index < 0 || index > 3) return;
    codeView(index).setImage(ui::Image::named(kBoxSet));
}

void PasscodeEntryViewController::resetCode(int index) {
    if (index < 0 || index > 3) return;
    codeView(index).setImage(ui::Image::named(kBoxEmpty));
}
