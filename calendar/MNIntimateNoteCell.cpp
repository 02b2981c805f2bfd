/*
 * Lays out the whole cell once at its full height and lets clipping hide whatever the current row
 * height leaves out. A touch on any of the three controls is reported with the values of all
 * three. The arrow button only asks the delegate for more or less, according to showMoreOption_;
 * the owner then has to resize the row and call setShowMoreOption, since the cell changes neither
 * by itself.
 */
#include "calendar/MNIntimateNoteCell.h"

#include <cmath>

#include <algorithm>
#include <cctype>

#include "platform/foundation/Strings.h"
#include "platform/ui/Animation.h"
#include "views/DisplayTexts.h"

using foundation::Localized;

namespace {

// The fixed positions below assume this width; at other widths the flexible margins shift the
// views.
constexpr double kWidth = 320;

std::string lowered(std::string text) {
    // tolower is undefined for negative values other than EOF, so each byte is taken as unsigned
    // char first.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

std::shared_ptr<ImageSegmentedControl> makeControl(const ui::Rect& frame, const char* prefix, int segments,
                                                   const char* label) {
    auto control = std::make_shared<ImageSegmentedControl>(frame);
    control->setSegmentImagesName(prefix);
    control->setSegments(segments);
    // Starts with no segment selected, which the cell reports as 0.
    control->setSelectedIndex(-1);
    control->imageView().setContentMode(ui::ContentMode::Center);
    control->setAccessibilityLabel(label);
    control->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
    return control;
}

} // namespace

MNIntimateNoteCell::MNIntimateNoteCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setFrame({0, 0, kWidth, 290});
    // Clipping is what folds the cell. In a row 155 high the arrow button, ending at 114 + 36 =
    // 150, still shows, while the orgasm control at 158 is cut off.
    setClipsToBounds(true);
    ui::View& content = contentView();
    content.setClipsToBounds(true);

    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 0, 200, 44});
    titleLabel_->setBackgroundColor(ui::Color::clear());
    content.addSubview(titleLabel_);
    // Centred in the title strip: 6.5 + 31 + 6.5 = 44. The right edge lies at 254 + 51 = 305, 15
    // short of the cell's.
    statusSwitch_ = std::make_shared<ui::Switch>(ui::Rect{kWidth - 66, 6.5, 51, 31});
    statusSwitch_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin);
    content.addSubview(statusSwitch_);

    protected_ = makeControl({60, 46, 200, 44}, "plusminus", 2, "Protection");
    orgasm_ = makeControl({60, 158, 200, 44}, "plusminus", 2, "Orgasm");
    position_ = makeControl({40, 222, 240, 44}, "intimate_position", 3, "Position");
    for (auto* c : {protected_.get(), orgasm_.get(), position_.get()}) {
        // The delegate is set after makeControl has cleared the selection, so that first change
        // cannot reach the cell.
        c->setDelegate(this);
        content.addSubview(c->shared_from_this());
    }

    // Captions share their control's columns: two of 100 under a control 200 wide, three of 80
    // under the one 240 wide.
    auto caption = [this, &content](const ui::Rect& frame, const std::string& text) {
        auto label = std::make_shared<ui::Label>(frame, text);
        label->setFont(ui::Font::systemFont(12));
        label->setTextColor(ui::Color::darkGray());
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setBackgroundColor(ui::Color::clear());
        label->setAdjustsFontSizeToFitWidth(true);
        label->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
        content.addSubview(label);
        captions_.push_back(label);
    };
    caption({60, 90, 100, 18}, Localized("protected"));
    caption({160, 90, 100, 18}, Localized("unprotected"));
    caption({60, 202, 100, 18}, Localized("orgasm"));
    caption({160, 202, 100, 18}, Localized("no orgasm"));
    // The first caption also names the row; with untranslated texts it reads "position: bottom".
    caption({40, 266, 80, 18},
            LocalizedFormat("%@: %@", {lowered(Localized("Position")), Localized("bottom")}));
    caption({120, 266, 80, 18}, Localized("on top"));
    caption({200, 266, 80, 18}, Localized("in front"));

    moreLess_ = std::make_shared<ui::Button>(ui::Rect{kWidth / 2 - 22, 114, 44, 36});
    moreLess_->setImage(ui::Image::named("intimate_arrow"));
    moreLess_->setAccessibilityLabel("show more");
    moreLess_->setAutoresizingMask(ui::Autoresizing::FlexibleLeftMargin | ui::Autoresizing::FlexibleRightMargin);
    moreLess_->addTarget(this, &MNIntimateNoteCell::showMoreLessOptions, ui::ControlEvent::TouchUpInside);
    content.addSubview(moreLess_);
}

void MNIntimateNoteCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    ui::Rect f = titleLabel_->frame();
    // Lines the title up with the start of the separator, and does so at each layout because the
    // inset may change.
    f.x = separatorInset().left;
    titleLabel_->setFrame(f);
}

void MNIntimateNoteCell::didSelectImageSegmentedControl(ImageSegmentedControl&) {
    if (auto* d = delegate_.get())
        d->intimateNoteCellDidSelect(*this, protected_->selectedIndex() + 1, orgasm_->selectedIndex() + 1,
                                     position_->selectedIndex() + 1);
}

// Leaves the flag alone; until the owner changes it, a second tap asks for the same thing again.
void MNIntimateNoteCell::showMoreLessOptions() {
    auto* d = delegate_.get();
    if (!d) return;
    if (showMoreOption_) d->intimateNoteCellDidSelectShowMore(*this);
    else d->intimateNoteCellDidSelectShowLess(*this);
}

void MNIntimateNoteCell::setShowMoreOption(bool on, bool animated) {
    showMoreOption_ = on;
    moreLess_->setAccessibilityLabel(on ? "show more" : "show less");
    const ui::Transform3D flipped = ui::Transform3D::rotation(-M_PI, 1, 0, 0);
    const ui::Transform3D from = on ? flipped : ui::Transform3D::identity();
    const ui::Transform3D to = on ? ui::Transform3D::identity() : flipped;
    // The arrow is first put in the opposite position, whatever it showed before, so there is a
    // turn to animate even if the flag keeps its value. With no animation the duration is 0.
    moreLess_->setTransform3D(from);
    // The block holds the button itself, not the cell, so it needs nothing from the cell when it
    // runs.
    auto button = moreLess_;
    ui::Animation::animate(animated ? kArrowTurnDuration : 0, [button, to] { button->setTransform3D(to); });
}
