#pragma once
#include <memory>

#include "platform/ui/View.h"

namespace foundation {
class ObserverToken;
}

namespace ui {

class ScrollView;

class ScrollViewDelegate : public virtual Object {
public:
    virtual void scrollViewDidScroll(ScrollView&) {}
    virtual void scrollViewWillBeginDragging(ScrollView&) {}
    virtual void scrollViewDidEndDragging(ScrollView&, bool willDecelerate) {}
    virtual void scrollViewDidEndDecelerating(ScrollView&) {}
    virtual void scrollViewDidEndScrollingAnimation(ScrollView&) {}
    // The subview that zooming scales; none: the scroll view does not zoom.
    virtual View* viewForZoomingInScrollView(ScrollView&) { return nullptr; }
    virtual void scrollViewDidZoom(ScrollView&) {}
};

enum class ContentInsetAdjustment { Automatic, ScrollableAxes, Never, Always };

// A view whose bounds' origin (the content offset) moves over a larger content. With automatic
// inset adjustment the safe area (bars above and below) is added to the content inset; the part
// of the view the keyboard covers is added whatever the adjustment, so that what lies under the
// keyboard can be scrolled into sight. When the view's size or insets change, a resting offset
// that the new limits no longer allow is brought back within them.
class ScrollView : public View {
public:
    ScrollView();
    explicit ScrollView(const Rect& frame);
    ~ScrollView() override;

    Size contentSize() const { return contentSize_; }
    void setContentSize(Size size);
    Point contentOffset() const { return bounds().origin(); }
    void setContentOffset(Point offset, bool animated = false);
    EdgeInsets contentInset() const { return contentInset_; }
    void setContentInset(EdgeInsets insets);
    // The content inset plus the safe area where adjustment applies, and the keyboard's part.
    EdgeInsets adjustedContentInset() const;
    // How much of the view's bottom the keyboard covers now (0 when it is down or elsewhere).
    double keyboardOverlap() const;
    ContentInsetAdjustment contentInsetAdjustmentBehavior() const { return adjustment_; }
    void setContentInsetAdjustmentBehavior(ContentInsetAdjustment b);
    EdgeInsets scrollIndicatorInsets() const { return indicatorInsets_; }
    void setScrollIndicatorInsets(EdgeInsets e) { indicatorInsets_ = e; }
    bool isPagingEnabled() const { return paging_; }
    void setPagingEnabled(bool on) { paging_ = on; }
    bool isScrollEnabled() const { return scrollEnabled_; }
    void setScrollEnabled(bool on) { scrollEnabled_ = on; }
    bool bounces() const { return bounces_; }
    void setBounces(bool on) { bounces_ = on; }
    bool alwaysBounceVertical() const { return bounceV_; }
    void setAlwaysBounceVertical(bool on) { bounceV_ = on; }
    bool alwaysBounceHorizontal() const { return bounceH_; }
    void setAlwaysBounceHorizontal(bool on) { bounceH_ = on; }
    bool showsVerticalScrollIndicator() const { return showsV_; }
    void setShowsVerticalScrollIndicator(bool on) { showsV_ = on; }
    bool showsHorizontalScrollIndicator() const { return showsH_; }
    void setShowsHorizontalScrollIndicator(bool on) { showsH_ = on; }
    bool scrollsToTop() const { return scrollsToTop_; }
    void setScrollsToTop(bool on) { scrollsToTop_ = on; }
    void setDelegate(Weak<ScrollViewDelegate> delegate) { scrollDelegate_ = delegate; }
    ScrollViewDelegate* scrollDelegate() const { return scrollDelegate_.get(); }

    // Zoom: the delegate's view for zooming is scaled by the zoom scale, kept at the content's
    // top left, and the content size follows it. Without that view the scale stays 1.
    double minimumZoomScale() const { return minZoom_; }
    void setMinimumZoomScale(double scale) { minZoom_ = scale; }
    double maximumZoomScale() const { return maxZoom_; }
    void setMaximumZoomScale(double scale) { maxZoom_ = scale; }
    double zoomScale() const { return zoomScale_; }
    // Sets the scale (within the limits) as is, leaving the content offset where it is.
    void setZoomScale(double scale, bool animated = false);
    // As two fingers pinching at the middle of the view: the point of the content there stays
    // there, as far as the offset limits allow.
    void userZoom(double scale);

    Point minContentOffset() const;
    Point maxContentOffset() const;
    // Scrolls the least needed to show `rect` (content coordinates).
    void scrollRectToVisible(const Rect& rect, bool animated = false);
    // The least move that shows `rect` (bounds coordinates) with as much of `margins` as there is
    // room for; where it cannot show whole, its top. Where it shows, nothing moves, so a layout
    // after a move finds it shown and stops.
    void bringIntoSight(const Rect& rect, const EdgeInsets& margins) override;
    // A finger drag by (dx, dy) of content: the offset moves by the opposite amount, within the
    // limits; with paging the offset settles on a page. Tells the delegate as a drag does.
    void userScroll(double dx, double dy);

    void layoutSubviews() override;
    std::vector<std::shared_ptr<View>> visibleSubviews() const override;

protected:
    virtual void contentOffsetChanged() {}
    void applyOffset(Point offset);

private:
    void watchKeyboard();
    Size contentSize_;
    EdgeInsets contentInset_;
    EdgeInsets lastAdjusted_;
    Size lastSize_;
    std::unique_ptr<foundation::ObserverToken> keyboardShown_, keyboardHidden_;
    EdgeInsets indicatorInsets_;
    ContentInsetAdjustment adjustment_ = ContentInsetAdjustment::Automatic;
    bool paging_ = false;
    bool scrollEnabled_ = true;
    bool bounces_ = true;
    bool bounceV_ = false;
    bool bounceH_ = false;
    bool showsV_ = true;
    bool showsH_ = true;
    bool scrollsToTop_ = true;
    bool adjustedOnce_ = false;
    double minZoom_ = 1;
    double maxZoom_ = 1;
    double zoomScale_ = 1;
    Weak<ScrollViewDelegate> scrollDelegate_;
};

} // namespace ui
