#pragma once
// A rounded button summarising one chart: an icon, a title, a disclosure arrow and one of two
// grey detail labels (several lines, or one). The owner fills them; the several-line label
// stays as high as its text, from the top of its box.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "views/MNRoundedCornerButton.h"

class MNChartSummaryButton : public MNRoundedCornerButton {
public:
    explicit MNChartSummaryButton(const ui::Rect& frame = {});

    ui::Label& textLabel() { return *textLabel_; }
    ui::Label& detailTextLabel() { return *detailTextLabel_; }
    ui::Label& detail2TextLabel() { return *detail2TextLabel_; }
    ui::ImageView& iconImageView() { return *iconImageView_; }
    ui::ImageView& disclosureImageView() { return *disclosureImageView_; }

    // Sizes the several-line detail label to its text within its box (after the text changed).
    void fitDetailTextLabel();
    void layoutSubviews() override;

private:
    std::shared_ptr<ui::Label> textLabel_, detailTextLabel_, detail2TextLabel_;
    std::shared_ptr<ui::ImageView> iconImageView_, disclosureImageView_;
};
