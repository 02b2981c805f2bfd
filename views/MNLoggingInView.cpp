/*
 * Centres a spinner and its caption as one group, on whole points, at construction and on each
 * layout pass.
 */
#include "views/MNLoggingInView.h"

#include <cmath>

#include "platform/foundation/Strings.h"

MNLoggingInView::MNLoggingInView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::white(0.92));
    spinner_ = std::make_shared<ui::ActivityIndicator>(ui::ActivityIndicatorStyle::Gray);
    spinner_->sizeToFit();
    spinner_->startAnimating();
    addSubview(spinner_);
    label_ = std::make_shared<ui::Label>(ui::Rect{}, foundation::Localized("Logging in..."));
    label_->setFont(ui::Font::boldSystemFont(15));
    label_->sizeToFit();
    addSubview(label_);
    // Both subviews must be sized by now, since the layout reads their widths and keeps them.
    layoutSubviews();
}

void MNLoggingInView::layoutSubviews() {
    ui::Rect b = bounds();
    ui::Rect s = spinner_->frame();
    ui::Rect l = label_->frame();
    // In a width of 320, a 20-point spinner and a 92-point label give x 100, with the label at
    // 128.
    double x = std::round((b.width - (s.width + 8 + l.width)) / 2);
    spinner_->setFrame({x, std::round((b.height - s.height) / 2), s.width, s.height});
    label_->setFrame({x + s.width + 8, std::round((b.height - l.height) / 2), l.width, l.height});
}
