/*
 * Stacks a header row, a hairline and a clipped body once, in the constructor, from the frame's
 * width and the separator's left inset. Expanding only records the state and turns the arrow, so
 * the cell's height stays with the owner.
 */
#include "views/MNHeaderBodyTableViewCell.h"

#include <numbers>

#include "platform/ui/Animation.h"

namespace {

ui::Transform arrowPose(bool expanded) {
    return expanded ? ui::Transform::rotation(std::numbers::pi / 2) : ui::Transform::identity();
}

} // namespace

MNHeaderBodyTableViewCell::MNHeaderBodyTableViewCell(const ui::Rect& frame, const std::string& reuseIdentifier)
    : ui::TableViewCell(ui::TableViewCellStyle::Default, reuseIdentifier) {
    setFrame(frame);
    setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    setClipsToBounds(true);
    const double w = frame.width;
    const double l = separatorInset().left;
    ui::View& content = contentView();

    // With a width of 320 and an inset of 15, the label runs from 15 to 290 and the arrow starts
    // where it ends.
    headerLabel_ = std::make_shared<ui::Label>(ui::Rect{l, 0, w - 2 * l - 15, kHeaderHeight});
    headerLabel_->setBackgroundColor(ui::Color::whiteColor());
    content.addSubview(headerLabel_);

    arrowImageView_ = std::make_shared<ui::ImageView>(ui::Rect{w - l - 15, 12, 20, 20});
    arrowImageView_->setImage(ui::Image::named("disclosure_arrow"));
    content.addSubview(arrowImageView_);

    separatorLineLayer_ = std::make_shared<ui::ShapeView>(ui::Rect{0, kHeaderHeight, w, 2});
    ui::Path line;
    // At half the line width down, the stroke fills 0 to 0.5 of the view.
    line.moveTo({l, 0.25});
    line.lineTo({w, 0.25});
    separatorLineLayer_->setPath(line);
    separatorLineLayer_->setStrokeColor(ui::Color::white(0.784));
    separatorLineLayer_->setLineWidth(0.5);
    content.addSubview(separatorLineLayer_);

    bodyView_ = std::make_shared<ui::View>(ui::Rect{0, kHeaderHeight + 1, w, 1});
    bodyView_->setBackgroundColor(ui::Color::whiteColor());
    bodyView_->setAutoresizingMask(ui::Autoresizing::FlexibleHeight);
    bodyView_->setClipsToBounds(true);
    content.addSubview(bodyView_);
}

void MNHeaderBodyTableViewCell::setExpanded(bool expanded) {
    expanded_ = expanded;
    // The opposite pose is set first, so the turn starts from a known angle whatever the arrow
    // showed before.
    arrowImageView_->setTransform(arrowPose(!expanded));
    ui::Animation::animate(kArrowTurnDuration, [this, expanded] { arrowImageView_->setTransform(arrowPose(expanded)); });
}

void MNHeaderBodyTableViewCell::setHighlighted(bool highlighted, bool animated) {
    // Read before the base call and put back after it, so a highlight cannot recolour the body.
    ui::Color body = bodyView_->backgroundColor();
    ui::TableViewCell::setHighlighted(highlighted, animated);
    bodyView_->setBackgroundColor(body);
    separatorLineLayer_->setHidden(highlighted);
}
