/*
 * Shows a row of equally wide segments and keeps one selected index, or none. Labels show the
 * titles, while draw paints the selected fill, the dividers and the pictures; segmentRect gives
 * the geometry for all of these and for touches. Changes to the segments or the selection end in
 * rebuild, which makes the labels anew. Taps and arrow keys also send value-changed, which the
 * setters do not.
 */
#include "platform/ui/SegmentedControl.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Keyboard.h"
#include "platform/ui/Label.h"

namespace ui {

SegmentedControl::SegmentedControl(const std::vector<std::string>& titles) : SegmentedControl(Rect{}, titles) {}

SegmentedControl::SegmentedControl(const Rect& frame, const std::vector<std::string>& titles) : Control(frame) {
    for (auto& t : titles) segments_.push_back(Segment{t, nullptr, true});
    // An empty frame is sized from the titles, so the segments must be filled in first; rebuild
    // follows because the labels take their frames from the bounds.
    if (frame.isEmpty()) sizeToFit();
    rebuild();
}

// An index out of range clears the selection.
void SegmentedControl::setSelectedSegmentIndex(int index) {
    selected_ = (index >= 0 && index < numberOfSegments()) ? index : NoSegment;
    rebuild();
}

std::string SegmentedControl::titleForSegment(int index) const {
    return index >= 0 && index < numberOfSegments() ? segments_[index].title : std::string();
}

void SegmentedControl::setTitle(const std::string& title, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[index].title = title;
    rebuild();
}

ImageRef SegmentedControl::imageForSegment(int index) const {
    return index >= 0 && index < numberOfSegments() ? segments_[index].image : nullptr;
}

void SegmentedControl::setImage(ImageRef image, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[index].image = std::move(image);
    rebuild();
}

void SegmentedControl::insertSegment(const std::string& title, int index, bool) {
    // A negative index inserts at the front and one past the end appends.
    index = std::clamp(index, 0, numberOfSegments());
    segments_.insert(segments_.begin() + index, Segment{title, nullptr, true});
    // Keeps the same segment selected: with 1 selected, inserting at 1 makes it 2, inserting at 2
    // leaves it. NoSegment is below any clamped index, so it stays.
    if (selected_ >= index) ++selected_;
    rebuild();
}

void SegmentedControl::removeSegment(int index, bool) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_.erase(segments_.begin() + index);
    // Removing the selected segment leaves none selected; removing an earlier one shifts the
    // index, so 2 becomes 1 when segment 0 goes.
    if (selected_ == index) selected_ = NoSegment;
    else if (selected_ > index) --selected_;
    rebuild();
}

void SegmentedControl::removeAllSegments() {
    segments_.clear();
    selected_ = NoSegment;
    rebuild();
}

bool SegmentedControl::isEnabledForSegment(int index) const {
    return index >= 0 && index < numberOfSegments() && segments_[index].enabled;
}

void SegmentedControl::setEnabled(bool enabled, int index) {
    if (index < 0 || index >= numberOfSegments()) return;
    segments_[index].enabled = enabled;
    rebuild();
}

Rect SegmentedControl::segmentRect(int index) const {
    // At least 1, so a control without segments does not divide by zero. With width 300 and three
    // segments, index 2 starts at 200.
    int n = std::max(1, numberOfSegments());
    double w = bounds().width / n;
    return {bounds().x + w * index, bounds().y, w, bounds().height};
}

int SegmentedControl::segmentAt(Point p) const {
    for (int i = 0; i < numberOfSegments(); ++i)
        if (segmentRect(i).contains(p)) return i;
    return NoSegment;
}

void SegmentedControl::tapped(Point p) {
    int i = segmentAt(p);
    if (i == NoSegment || !segments_[i].enabled) return;
    // Tapping the selected segment again sends nothing, except on a momentary control, where each
    // tap counts.
    bool changed = i != selected_ || momentary_;
    selected_ = i;
    rebuild();
    // Sent before the momentary selection is cleared, so that handlers can still read which
    // segment was tapped.
    if (changed) sendActions(ControlEvent::ValueChanged);
    if (momentary_) {
        selected_ = NoSegment;
        rebuild();
    }
}

bool SegmentedControl::keyPressed(const KeyStroke& key) {
    if ((key.key != Key::Left && key.key != Key::Right) || !isEnabled() || momentary_) return false;
    const int step = key.key == Key::Left ? -1 : 1;
    // Disabled segments are skipped: from 0 with 1 disabled, Right selects 2. With none selected
    // (-1), Right starts at 0, while Left starts at -2 and finds nothing.
    for (int i = selected_ + step; i >= 0 && i < numberOfSegments(); i += step) {
        if (!segments_[static_cast<size_t>(i)].enabled) continue;
        selected_ = i;
        rebuild();
        sendActions(ControlEvent::ValueChanged);
        break;
    }
    // True even when no segment was found, so at either end the key leaves the selection as it is.
    return true;
}

Size SegmentedControl::sizeThatFits(Size) const {
    double w = 0;
    // The widest title plus 20 sets the width of every segment; two segments whose widest needs
    // 81.2 give 162.4, rounded up to 163.
    for (auto& s : segments_) w = std::max(w, gfx::measureText(s.title, Font::systemFont(13)).width + 20);
    return {std::ceil(w * std::max(1, numberOfSegments())), 29};
}

void SegmentedControl::rebuild() {
    for (auto& l : labels_) l->removeFromSuperview();
    labels_.clear();
    for (int i = 0; i < numberOfSegments(); ++i) {
        auto l = std::make_shared<Label>(segmentRect(i), segments_[i].title);
        l->setTextAlignment(TextAlignment::Center);
        l->setFont(Font::systemFont(13));
        // White stands out on the tint fill that draw paints under the selected segment.
        l->setTextColor(i == selected_ ? Color::whiteColor() : tintColor());
        l->setEnabled(segments_[i].enabled && isEnabled());
        addSubview(l);
        labels_.push_back(l);
    }
    setNeedsDisplay();
}

void SegmentedControl::layoutSubviews() {
    for (size_t i = 0; i < labels_.size(); ++i) {
        labels_[i]->setFrame(segmentRect(static_cast<int>(i)));
        // The colour is chosen again to follow the current tint. The cast holds because rebuild,
        // which alone fills labels_, puts only Label objects there.
        static_cast<Label&>(*labels_[i]).setTextColor(static_cast<int>(i) == selected_ ? Color::whiteColor() : tintColor());
    }
}

void SegmentedControl::draw(DrawingContext& ctx, const Rect&) {
    // Half a point in, the outline 1 wide lies wholly inside the bounds, covering 0 to 1 at the
    // left edge.
    Rect b = bounds().inset(0.5, 0.5);
    Color tint = tintColor();
    if (selected_ != NoSegment) {
        ctx.save();
        // The clip rounds the fill's outer corners on an end segment; restore lifts it before the
        // outline and dividers are drawn.
        ctx.clipToRoundedRect(b, 4);
        ctx.setFillColor(tint);
        ctx.fillRect(segmentRect(selected_));
        ctx.restore();
    }
    ctx.setStrokeColor(tint);
    ctx.setLineWidth(1);
    ctx.strokeRoundedRect(b, 4);
    for (int i = 1; i < numberOfSegments(); ++i) {
        double x = segmentRect(i).x;
        ctx.strokeLine({x, b.y}, {x, b.maxY()});
    }
    // A picture shows only where the title is empty, so it never lies under a label's text.
    for (int i = 0; i < numberOfSegments(); ++i)
        if (segments_[i].image && segments_[i].title.empty())
            ctx.drawImage(*segments_[i].image, segmentRect(i), ContentMode::Center);
}

std::string SegmentedControl::describe() const {
    std::string s = "SegmentedControl";
    for (int i = 0; i < numberOfSegments(); ++i) {
        // An untitled segment goes by its position, such as #2, and brackets mark the selected
        // one.
        std::string t = segments_[i].title.empty() ? "#" + std::to_string(i) : segments_[i].title;
        s += " " + (i == selected_ ? "[" + quote(t) + "]" : quote(t));
    }
    return s + stateSuffix();
}

} // namespace ui
