#pragma once
// A white cell background framed by eight edge pictures ("box-topleft" ... "box-bottomright")
// with a separator line near its bottom. The style says which edges show: 0 middle (sides only),
// 1 top, 2 bottom, 3 single (all); styles 2 and 3 hide the line.

#include <memory>

#include "platform/ui/ImageView.h"
#include "platform/ui/ShapeView.h"

class MNBorderedCellBackgroundView : public ui::View {
public:
    enum Style { Middle = 0, Top = 1, Bottom = 2, Single = 3 };

    explicit MNBorderedCellBackgroundView(const ui::Rect& frame = {});

    int bgStyle() const { return bgStyle_; }
    void setBgStyle(int style);
    bool hideSeparatorLine() const { return hideSeparatorLine_; }
    void setHideSeparatorLine(bool hide);

    ui::ImageView& tl() { return *tl_; }
    ui::ImageView& tc() { return *tc_; }
    ui::ImageView& tr() { return *tr_; }
    ui::ImageView& ml() { return *ml_; }
    ui::ImageView& mr() { return *mr_; }
    ui::ImageView& bl() { return *bl_; }
    ui::ImageView& bc() { return *bc_; }
    ui::ImageView& br() { return *br_; }
    ui::ShapeView& hl() { return *hl_; }

    void layoutSubviews() override;

private:
    int bgStyle_ = Middle;
    bool hideSeparatorLine_ = false;
    std::shared_ptr<ui::ImageView> tl_, tc_, tr_, ml_, mr_, bl_, bc_, br_;
    std::shared_ptr<ui::ShapeView> hl_;
};
