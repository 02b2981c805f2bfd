/*
 * Creates the button's subviews once and places them at fixed insets from its bounds.
 * layoutSubviews lets the base class lay itself out first, then sets the frames and ends with
 * fitDetailTextLabel. That last step also works alone, for when only the several-line text has
 * changed.
 */
#include "views/MNChartSummaryButton.h"

#include <algorithm>

MNChartSummaryButton::MNChartSummaryButton(const ui::Rect& frame) : MNRoundedCornerButton(frame) {
    iconImageView_ = std::make_shared<ui::ImageView>();
    iconImageView_->setContentMode(ui::ContentMode::AspectFit);
    addSubview(iconImageView_);
    disclosureImageView_ = std::make_shared<ui::ImageView>(ui::Image::named("disclosure_arrow"));
    addSubview(disclosureImageView_);
    textLabel_ = std::make_shared<ui::Label>();
    textLabel_->setFont(ui::Font::systemFont(21));
    textLabel_->setAdjustsFontSizeToFitWidth(true);
    addSubview(textLabel_);
    detailTextLabel_ = std::make_shared<ui::Label>();
    detailTextLabel_->setFont(ui::Font::systemFont(15));
    detailTextLabel_->setNumberOfLines(5);
    detailTextLabel_->setTextColor(ui::Color::white(0.45));
    addSubview(detailTextLabel_);
    detail2TextLabel_ = std::make_shared<ui::Label>();
    detail2TextLabel_->setFont(ui::Font::systemFont(15));
    detail2TextLabel_->setNumberOfLines(1);
    detail2TextLabel_->setTextColor(ui::Color::white(0.45));
    addSubview(detail2TextLabel_);
    // The subviews take no touches themselves, so a tap on the icon or a text still counts as a
    // tap on the button.
    for (auto* v : std::initializer_list<ui::View*>{iconImageView_.get(), disclosureImageView_.get(), textLabel_.get(),
                                                    detailTextLabel_.get(), detail2TextLabel_.get()})
        v->setUserInteractionEnabled(false);
    // Needs all five subviews to exist, so it stays at the end of the constructor.
    layoutSubviews();
}

void MNChartSummaryButton::layoutSubviews() {
    MNRoundedCornerButton::layoutSubviews();
    const double w = bounds().width;
    iconImageView_->setFrame({12, 13, 29, 29});
    disclosureImageView_->setFrame({w - 20, 23, 14, 14});
    // Runs from 43 to w - 22, which ends the title 2 points before the arrow.
    textLabel_->setFrame({43, 16, w - 65, 24});
    detail2TextLabel_->setFrame({14, 52, w - 28, 24});
    fitDetailTextLabel();
}

void MNChartSummaryButton::fitDetailTextLabel() {
    // The box ends 7 points above the bottom edge: a button 120 high leaves 61 for it. Below 59
    // points the height stays at 0 instead of going negative.
    const ui::Rect box{14, 52, bounds().width - 28, std::max(0.0, bounds().height - 59)};
    const double fitted = detailTextLabel_->sizeThatFits({box.width, box.height}).height;
    detailTextLabel_->setFrame({box.x, box.y, box.width, std::min(fitted, box.height)});
}
