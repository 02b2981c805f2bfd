/*
 * Builds a rounded button from an icon, a disclosure arrow, a title and two detail labels. The
 * constructor creates the subviews and layoutSubviews gives them their frames from the button's
 * current bounds, so a new subview needs a place in both.
 */
#include "shell/views/MNChartSummaryButton.h"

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
    addSubview(detailTextLabel_);
    detail2TextLabel_ = std::make_shared<ui::Label>();
    detail2TextLabel_->setFont(ui::Font::systemFont(15));
    detail2TextLabel_->setNumberOfLines(1);
    addSubview(detail2TextLabel_);
    // With interaction off, a touch on the icon or a text is left to the button beneath it.
    for (auto* v : std::initializer_list<ui::View*>{iconImageView_.get(), disclosureImageView_.get(), textLabel_.get(),
                                                    detailTextLabel_.get(), detail2TextLabel_.get()})
        v->setUserInteractionEnabled(false);
    layoutSubviews();
}

void MNChartSummaryButton::layoutSubviews() {
    MNRoundedCornerButton::layoutSubviews();
    const double w = bounds().width, h = bounds().height;
    iconImageView_->setFrame({12, 13, 29, 29});
    disclosureImageView_->setFrame({w - 20, 23, 14, 14});
    // The title ends at w - 22, just short of the arrow: at a width of 300 it spans 43 to 278 and
    // the arrow starts at 280.
    textLabel_->setFrame({43, 16, w - 65, 24});
    detailTextLabel_->setFrame({14, 52, w - 28, h - 59});
    detail2TextLabel_->setFrame({14, 52, w - 28, 24});
}
