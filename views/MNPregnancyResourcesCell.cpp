/*
 * Lays a title of varying height over a bordered box that fills the cell. The title's height is
 * measured again on each layout pass, because it depends on the text, the font and the current
 * width.
 */
#include "views/MNPregnancyResourcesCell.h"

#include "model/UIFunctions.h"

MNPregnancyResourcesCell::MNPregnancyResourcesCell(const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setBackgroundColor(ui::Color::clear());
    borderedBackgroundView_ = std::make_shared<MNBorderedCellBackgroundView>();
    borderedBackgroundView_->setBgStyle(MNBorderedCellBackgroundView::Single);
    contentView().addSubview(borderedBackgroundView_);
    // The row is the title's height and 56 more: half of that above the title, half below.
    titleLabel_ = std::make_shared<ui::Label>(ui::Rect{25, 28, 270, 21});
    titleLabel_->setFont(ui::Font::boldSystemFont(15));
    // The same limit of five is passed to the measurement in layoutSubviews; change both together.
    titleLabel_->setNumberOfLines(5);
    titleLabel_->setAutoresizingMask(ui::Autoresizing::FlexibleWidth);
    contentView().addSubview(titleLabel_);
}

void MNPregnancyResourcesCell::layoutSubviews() {
    // Runs first, so the title is measured at the width the base layout leaves it.
    ui::TableViewCell::layoutSubviews();
    ui::Rect t = titleLabel_->frame();
    t.height = TextSizeForLabel(titleLabel_->text(), titleLabel_->font(), 5, t.width).height;
    titleLabel_->setFrame(t);
    borderedBackgroundView_->setFrame(bounds());
}
