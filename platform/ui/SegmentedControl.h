#pragma once
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace ui {

// A view of equal segments drawn its own way, which the test driver chooses by its
// accessibility label like a segmented control.
class SegmentedView {
public:
    virtual ~SegmentedView() = default;
    virtual int segmentCount() const = 0;
    // In the view's own coordinates.
    virtual Rect rectForSegment(int index) const = 0;
};


// A row of segments with titles or pictures; a tap selects the segment under the finger and
// sends value-changed (a momentary control shows no lasting selection).
class SegmentedControl : public Control {
public:
    static constexpr int NoSegment = -1;

    explicit SegmentedControl(const std::vector<std::string>& titles = {});
    SegmentedControl(const Rect& frame, const std::vector<std::string>& titles);

    int numberOfSegments() const { return static_cast<int>(segments_.size()); }
    int selectedSegmentIndex() const { return selected_; }
    void setSelectedSegmentIndex(int index);
    std::string titleForSegment(int index) const;
    void setTitle(const std::string& title, int index);
    ImageRef imageForSegment(int index) const;
    void setImage(ImageRef image, int index);
    void insertSegment(const std::string& title, int index, bool animated = false);
    void removeSegment(int index, bool animated = false);
    void removeAllSegments();
    bool isEnabledForSegment(int index) const;
    void setEnabled(bool enabled, int index);
    using Control::setEnabled;
    bool isMomentary() const { return momentary_; }
    void setMomentary(bool on) { momentary_ = on; }
    // The segment under a point of the control's coordinates (or NoSegment).
    int segmentAt(Point p) const;
    Rect segmentRect(int index) const;

    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override { return {}; }

protected:
    // On the desktop, Left and Right choose the segment beside the chosen one once it was touched.
    bool keyPressed(const KeyStroke& key) override;
    void tapped(Point location) override;

private:
    struct Segment {
        std::string title;
        ImageRef image;
        bool enabled = true;
    };
    void rebuild();
    std::vector<Segment> segments_;
    std::vector<std::shared_ptr<View>> labels_;
    int selected_ = NoSegment;
    bool momentary_ = false;
};

} // namespace ui
