/*
 * Stacks a title and subtitle by measuring the title's text at every layout, so the subtitle
 * starts right where the title ends.
 */
#include "views/MNSubtitleTableViewCell.h"

#include <cmath>

#include "model/UIFunctions.h"

MNSubtitleTableViewCell::MNSubtitleTableViewCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    // These frames are provisional: layoutSubviews replaces them, and only the subtitle's height
    // of 18 carries over.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 5, 290, 21});
    titleLabel_->setFont(ui::Font::systemFont(17));
    contentView().addSubview(titleLabel_);
    subtitleLabel_ = std::make_shared<ui::Label>(ui::Rect{15, 26, 290, 18});
    subtitleLabel_->setFont(ui::Font::systemFont(13));
    subtitleLabel_->setTextColor(ui::Color::gray());
    subtitleLabel_->setAdjustsFontSizeToFitWidth(true);
    contentView().addSubview(subtitleLabel_);
}

void MNSubtitleTableViewCell::layoutSubviews() {
    ui::TableViewCell::layoutSubviews();
    const double l = separatorInset().left;
    // The inset is taken off both sides and 15 more off the width: a cell 320 wide with an inset
    // of 15 leaves 275.
    const double w = frame().width - 2 * l - 15;
    const double h = TextSizeForLabel(titleLabel_->text(), titleLabel_->font(), titleMaxLines_, w).height;
    bool hasSubtitle = !subtitleLabel_->text().empty();
    // Without a subtitle, a title 21 high in a cell of 44 starts at 11.5, rounded to 12 to stay on
    // a whole point.
    double y = hasSubtitle ? 5 : std::round((frame().height - h) / 2);
    titleLabel_->setFrame({l, y, w, h});
    titleLabel_->setNumberOfLines(titleMaxLines_);
    subtitleLabel_->setHidden(!hasSubtitle);
    subtitleLabel_->setFrame({l, y + h, w, subtitleLabel_->frame().height});
    subtitleLabel_->setNumberOfLines(subtitleMaxLines_);
}
