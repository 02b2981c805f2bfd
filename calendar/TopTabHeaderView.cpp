/*
 * Draws the tab strip and turns a touch into a tab index. The raised outline is computed in draw()
 * from the stored titles, colour and index, while the titles are label subviews rebuilt by
 * redraw(). The setters just store, so a caller has to follow them with redraw(). A touch posts
 * the index first and then marks the title as selected.
 */
#include "calendar/TopTabHeaderView.h"

#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/graphics/Path.h"

namespace {
constexpr double kMargin = 5;
// Smaller than kMargin, so the rounding beside the first tab begins at x = 5 - 4 = 1 and stays
// inside the view.
constexpr double kRadius = 4;
constexpr double kBand = 4;
} // namespace

TopTabHeaderView::TopTabHeaderView(const ui::Rect& frame) : ui::View(frame) {
    setBackgroundColor(ui::Color::lightGray());
}

void TopTabHeaderView::redraw() {
    setNeedsDisplay();
    addLabels();
}

void TopTabHeaderView::draw(ui::DrawingContext& ctx, const ui::Rect&) {
    if (titles_.empty()) return;
    const double W = bounds().width, H = bounds().height;
    // With a width of 330 and four titles, w is (330 - 10) / 4 = 80, and index 1 gives a tab from
    // x0 = 85 to x1 = 165. addLabels uses the same sum, so change both together.
    const float w = static_cast<float>(W - 2 * kMargin) / static_cast<float>(titles_.size());
    const double x0 = kMargin + static_cast<double>(w) * selectedIndex_;
    const double x1 = x0 + static_cast<double>(w);
    const double b = H - kBand;
    gfx::Path path;
    path.moveTo({0, b});
    path.lineToRoundedCorner({x0, b}, {x0, b - kRadius}, kRadius);
    path.lineToRoundedCorner({x0, kMargin}, {x0 + kRadius, kMargin}, kRadius);
    path.lineToRoundedCorner({x1, kMargin}, {x1, kMargin + kRadius}, kRadius);
    path.lineToRoundedCorner({x1, b}, {x1 + kRadius, b}, kRadius);
    path.lineTo({W, b});
    path.lineTo({W, H});
    path.lineTo({0, H});
    path.close();
    gfx::Shape shape;
    shape.path = path;
    shape.fillColor = fillColor_;
    shape.strokeColor = ui::Color::black();
    shape.lineWidth = 0.5;
    shape.draw(ctx);
}

void TopTabHeaderView::addLabels() {
    for (auto& label : labels_) label->removeFromSuperview();
    labels_.clear();
    if (titles_.empty()) return;
    const double H = bounds().height;
    const float w = static_cast<float>(bounds().width - 2 * kMargin) / static_cast<float>(titles_.size());
    for (std::size_t k = 0; k < titles_.size(); ++k) {
        auto label = std::make_shared<ui::Label>(
            ui::Rect{kMargin + static_cast<double>(w) * static_cast<double>(k), 0, static_cast<double>(w), H}, titles_[k]);
        label->setFont(ui::Font::boldSystemFont(13));
        label->setTextAlignment(ui::TextAlignment::Center);
        label->setAdjustsFontSizeToFitWidth(true);
        label->setMinimumScaleFactor(0.5);
        label->setBackgroundColor(ui::Color::clear());
        const bool selected = static_cast<int>(k) == selectedIndex_;
        label->setTextColor(selected ? ui::Color::whiteColor() : ui::Color::black());
        label->setShadowColor(selected ? ui::Color::black() : ui::Color::whiteColor());
        label->setShadowOffset({0, 1});
        addSubview(label);
        labels_.push_back(label);
    }
}

int TopTabHeaderView::indexAt(double x) const {
    if (titles_.empty()) return -1;
    // Touches divide the full width without margins, so the outer edges select too: at 330 and
    // four titles t is 82.5, and x = 82.5 already belongs to index 1.
    const double t = bounds().width / static_cast<double>(titles_.size());
    for (std::size_t k = 0; k < titles_.size(); ++k) {
        const double left = t * static_cast<double>(k);
        if (x >= left && x < left + t) return static_cast<int>(k);
    }
    return -1;
}

void TopTabHeaderView::touchesBegan(const std::vector<ui::Touch>& touches) {
    if (touches.empty()) return;
    ui::Point p = touches.front().locationIn(*this);
    if (p.y < 0 || p.y >= bounds().height) return;
    const int k = indexAt(p.x);
    if (k < 0) return;
    // A handler of the post may release this view, and the lines after it still use its members.
    auto keep = weak_from_this().lock();
    foundation::NotificationCenter::defaultCenter().post(TopTabHeaderSelectionChangedNotification,
                                                         {{TopTabHeaderIndexKey, k}}, this);
    selectedIndex_ = k;
    redraw();
}
