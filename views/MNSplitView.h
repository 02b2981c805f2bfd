#pragma once
// A view that shows one of several item views under a strip of drawn folder tabs. Its delegate
// supplies the items; reloadData rebuilds them on the next turn of the main loop. The strip's
// height is shared by every split view: hiding the tabs of one hides the strip of all.

#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Label.h"
#include "platform/ui/View.h"

class MNSplitView;

// Every message is optional. `splitView:titleForItemAtIndex:` is `splitView`; its sibling
// `splitView:viewForItemAtIndex:` takes the same arguments and so carries its full name.
class MNSplitViewDelegate : public virtual ui::Object {
public:
    virtual long numberOfItemsInSplitView(MNSplitView& splitView) { return 0; }
    virtual std::string splitView(MNSplitView& splitView, long titleForItemAtIndex) { return {}; }
    virtual std::shared_ptr<ui::View> splitViewViewForItemAtIndex(MNSplitView& splitView, long index) { return nullptr; }
};

class MNSplitView : public ui::View {
public:
    static constexpr double kTabStripHeight = 36;
    static constexpr long kLabelTagBase = 3000;

    explicit MNSplitView(const ui::Rect& frame = {});

    MNSplitViewDelegate* delegate() const { return delegate_.get(); }
    void setDelegate(ui::Weak<MNSplitViewDelegate> delegate) { delegate_ = delegate; }
    long totalItems() const { return totalItems_; }
    const std::vector<std::string>& itemTitles() const { return itemTitles_; }
    const std::vector<std::shared_ptr<ui::View>>& itemViews() const { return itemViews_; }
    long selectedIndex() const { return selectedIndex_; }
    bool hideTabs() const { return hideTabs_; }
    // Also sets the strip height of every split view (0 hidden, 36 shown).
    void setHideTabs(bool hide);
    ui::Color fillColor() const { return fillColor_; }
    void setFillColor(const ui::Color& color);
    ui::View& contentView() { return *contentView_; }

    // The strip height shared by all split views.
    static double tabStripHeight();

    // Rebuilds from the delegate on the next turn of the main loop.
    void reloadData();
    // Shows item i; an index without an item is ignored.
    void selectIndex(long index);

    void layoutSubviews() override;
    void draw(ui::DrawingContext& ctx, const ui::Rect& rect) override;

    // Tests: the shared strip height back to its start.
    static void resetTabStripHeight();

protected:
    bool handlesTouches() const override { return true; }
    void touchesBegan(const std::vector<ui::Touch>& touches) override;

private:
    void setup();
    void rebuild();
    void styleLabel(long index, bool selected);
    // The width of one tab of the strip (only with at least one item).
    float tabWidth() const;

    ui::Weak<MNSplitViewDelegate> delegate_;
    long totalItems_ = 0;
    std::vector<std::string> itemTitles_;
    std::vector<std::shared_ptr<ui::View>> itemViews_;
    long selectedIndex_ = 0;
    bool hideTabs_ = false;
    ui::Color fillColor_ = ui::Color::whiteColor();
    std::shared_ptr<ui::View> contentView_;
};
