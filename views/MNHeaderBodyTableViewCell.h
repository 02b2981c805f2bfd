#pragma once
// A cell with a 44-point header row and an arrow, over a body that shows as much of its
// content as the row height the owner gives it (the owner adds the body's height while the cell
// is expanded). Expanding turns the arrow a quarter turn.

#include <memory>
#include <string>

#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/ShapeView.h"

class MNHeaderBodyTableViewCell : public ui::TableViewCell {
public:
    static constexpr double kHeaderHeight = 44;
    static constexpr double kArrowTurnDuration = 0.25;

    // The frame's width is the table's.
    MNHeaderBodyTableViewCell(const ui::Rect& frame, const std::string& reuseIdentifier);

    ui::Label& headerLabel() { return *headerLabel_; }
    ui::View& bodyView() { return *bodyView_; }
    ui::ImageView& arrowImageView() { return *arrowImageView_; }
    ui::ShapeView& separatorLineLayer() { return *separatorLineLayer_; }

    bool expanded() const { return expanded_; }
    void setExpanded(bool expanded);

    void setHighlighted(bool highlighted, bool animated = false) override;

private:
    bool expanded_ = false;
    std::shared_ptr<ui::Label> headerLabel_;
    std::shared_ptr<ui::View> bodyView_;
    std::shared_ptr<ui::ImageView> arrowImageView_;
    std::shared_ptr<ui::ShapeView> separatorLineLayer_;
};
