/*
 * Frames a cell with pictures whose corners keep a fixed size while the edges between them follow
 * the bounds. The constructor creates the subviews once. After that, the style and separator
 * setters change only visibility and layoutSubviews changes only geometry, so style and size can
 * change in either order.
 */
#include "views/MNBorderedCellBackgroundView.h"

MNBorderedCellBackgroundView::MNBorderedCellBackgroundView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::whiteColor());
    auto edge = [this](const char* name) {
        auto view = std::make_shared<ui::ImageView>(ui::Image::named(name));
        addSubview(view);
        return view;
    };
    tl_ = edge("box-topleft");
    tc_ = edge("box-topcenter");
    tr_ = edge("box-topright");
    ml_ = edge("box-centerleft");
    mr_ = edge("box-centerright");
    bl_ = edge("box-bottomleft");
    bc_ = edge("box-bottomcenter");
    br_ = edge("box-bottomright");
    hl_ = std::make_shared<ui::ShapeView>();
    hl_->setStrokeColor(ui::Color::lightGray());
    hl_->setLineWidth(0.5);
    addSubview(hl_);
    setBgStyle(Middle);
    layoutSubviews();
}

void MNBorderedCellBackgroundView::setBgStyle(int style) {
    bgStyle_ = style;
    // Single counts as both top and bottom and so shows all eight pictures; Middle is neither and
    // leaves the two sides.
    bool top = style == Top || style == Single;
    bool bottom = style == Bottom || style == Single;
    for (auto* v : {tl_.get(), tc_.get(), tr_.get()}) v->setHidden(!top);
    for (auto* v : {bl_.get(), bc_.get(), br_.get()}) v->setHidden(!bottom);
    ml_->setHidden(false);
    mr_->setHidden(false);
    // A frame closed at the bottom needs no separator.
    hl_->setHidden(style == Bottom || style == Single ? true : hideSeparatorLine_);
}

void MNBorderedCellBackgroundView::setHideSeparatorLine(bool hide) {
    hideSeparatorLine_ = hide;
    hl_->setHidden(hide);
}

void MNBorderedCellBackgroundView::layoutSubviews() {
    const double w = bounds().width, h = bounds().height;
    tl_->setFrame({0, 0, 15, 15});
    tc_->setFrame({15, 0, w - 30, 15});
    tr_->setFrame({w - 15, 0, 15, 15});
    // The sides run the whole height, through the corner areas, so they still reach both ends when
    // the style hides the corner pictures.
    ml_->setFrame({0, 0, 15, h});
    mr_->setFrame({w - 15, 0, 15, h});
    bl_->setFrame({0, h - 15, 15, 15});
    bc_->setFrame({15, h - 15, w - 30, 15});
    br_->setFrame({w - 15, h - 15, 15, 15});
    // The path below uses this strip's own coordinates: y 0.5 is the middle of its 1-point height,
    // so the stroke lies at h - 1 in the cell.
    hl_->setFrame({0, h - 1.5, w, 1});
    ui::Path line;
    line.moveTo({7, 0.5});
    line.lineTo({w - 7, 0.5});
    hl_->setPath(line);
}
