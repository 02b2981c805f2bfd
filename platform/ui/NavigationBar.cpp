/*
 * Turns bar items into views and lays them out in a row, for the navigation bar and the toolbar
 * alike. In both, setItems() stores the items, refresh() drops the old views and builds new ones
 * through makeBarItemView(), and layoutSubviews() places them by the widths they were built with.
 * Each refresh also hooks the items' change handlers, so a change in one item rebuilds the whole
 * bar instead of editing a single button.
 */
#include "platform/ui/NavigationBar.h"

#include <algorithm>
#include <cmath>

#include "platform/ui/Appearance.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

namespace ui {

// A custom view is handed back as it is, with its own frame and without the tint, font or tap
// action set up below. For a built button the item's own tint wins, then the appearance setting,
// then the tint the bar passes in.
std::shared_ptr<View> makeBarItemView(const BarButtonItemRef& item, Color tint, bool bold) {
    if (!item) return nullptr;
    if (auto v = item->customView()) return v;
    auto b = Button::make(ButtonType::Custom);
    Color c = item->tintColor().value_or(Appearance::barButtonItem().tintColor.value_or(tint));
    b->setTitleColor(c);
    // The highlight scales the colour's own alpha, so a tint at 0.5 drops to 0.15 and does not
    // jump to 0.3.
    b->setTitleColor(c.withAlpha(c.alpha * 0.3), ControlState::Highlighted);
    b->setTitleColor(Color::white(0.6, 0.7), ControlState::Disabled);
    // An appearance font overrides even the bold one; bold applies to Done items or on the
    // caller's request.
    Font f = Appearance::barButtonItem().titleFont.value_or(
        bold || item->style() == BarButtonItemStyle::Done ? Font::boldSystemFont(17) : Font::systemFont(17));
    b->titleLabel().setFont(f);
    if (item->image()) {
        b->setImage(item->image());
        // A button with a picture shows no text, so the title is kept for accessibility.
        if (!item->title().empty()) b->setAccessibilityLabel(item->title());
    } else {
        b->setTitle(item->displayTitle());
    }
    b->setEnabled(item->isEnabled());
    b->setTag(item->tag());
    // The button holds its item weakly, so a tap after the item is gone does nothing.
    std::weak_ptr<BarButtonItem> weak = item;
    b->addAction(ControlEvent::TouchUpInside, [weak](Control&) {
        if (auto i = weak.lock()) i->trigger();
    });
    Size s = b->sizeThatFits({0, 0});
    // A set width wins; otherwise the content gets 12 points of padding and at least 30 in all:
    // content 10 wide gives 30, content 40 wide gives 52.
    double w = item->width() > 0 ? item->width() : std::max(30.0, s.width + 12);
    // Spaces bypass that minimum, so a space without a width takes up 0. The toolbar later
    // replaces the width of flexible ones.
    if (item->isSpace()) w = item->width();
    b->setFrame({0, 0, w, 44});
    if (item->isSpace()) b->setUserInteractionEnabled(false);
    return b;
}

NavigationBar::NavigationBar() : View(Rect{0, 20, 375, kHeight}) {
    setAutoresizingMask(Autoresizing::FlexibleWidth);
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setAdjustsFontSizeToFitWidth(true);
    titleLabel_->setMinimumScaleFactor(kTitleMinimumScale);
    addSubview(titleLabel_);
}

void NavigationBar::setItems(NavigationItem* top, NavigationItem* back, const std::string& topTitle,
                             const std::string& backTitle) {
    // The old items are still dereferenced here through plain pointers, so they must live until
    // this call. After a pop the old back item is the new top and keeps its handler; after a push
    // the old top is cleared here and hooked again below as the back item.
    if (top_ && top_ != top) top_->setChangeHandler({});
    if (back_ && back_ != back && back_ != top) back_->setChangeHandler({});
    top_ = top;
    back_ = back;
    topTitle_ = topTitle;
    backTitle_ = backTitle;
    Weak<NavigationBar> self(this);
    auto again = [self] {
        if (auto bar = self.get()) bar->refresh();
    };
    if (top_) top_->setChangeHandler(again);
    if (back_) back_->setChangeHandler(again);
    refresh();
}

Color NavigationBar::effectiveBarColor() const {
    if (barTint_) return *barTint_;
    if (auto c = Appearance::navigationBar().barTintColor) return *c;
    return barStyle_ == BarStyle::Black ? Color::white(0.1) : Color::rgb(247, 247, 247);
}

Color NavigationBar::effectiveTintColor() const {
    if (auto c = Appearance::navigationBar().tintColor) return *c;
    return tintColor();
}

std::shared_ptr<Button> NavigationBar::makeButton(const BarButtonItemRef& item, bool bold) {
    return std::dynamic_pointer_cast<Button>(makeBarItemView(item, effectiveTintColor(), bold));
}

void NavigationBar::refresh() {
    // The old views leave the bar before new ones are made, since a custom view or title view may
    // be the very same object added again further down.
    for (auto& v : left_) v->removeFromSuperview();
    for (auto& v : right_) v->removeFromSuperview();
    left_.clear();
    right_.clear();
    if (backButton_) backButton_->removeFromSuperview();
    backButton_.reset();
    if (titleView_) titleView_->removeFromSuperview();
    titleView_.reset();
    Color tint = effectiveTintColor();
    Weak<NavigationBar> self(this);
    auto again = [self] {
        if (auto bar = self.get()) bar->refresh();
    };
    if (top_) {
        for (auto& item : top_->leftBarButtonItems()) {
            item->setChangeHandler(again);
            if (auto v = makeBarItemView(item, tint, false)) left_.push_back(v);
        }
        for (auto& item : top_->rightBarButtonItems()) {
            item->setChangeHandler(again);
            if (auto v = makeBarItemView(item, tint, false)) right_.push_back(v);
        }
        // Depends on left_ being filled already: left items replace the back button unless the top
        // item asks for both.
        bool showBack = back_ && !top_->hidesBackButton() && (left_.empty() || top_->leftItemsSupplementBackButton());
        if (showBack) {
            std::string title = backTitle_;
            if (auto item = back_->backBarButtonItem()) title = item->title();
            if (title.empty()) title = "Back";
            // Measured in the font the button uses, so a title wider than 110 points gives way to
            // the short word and leaves room for the bar's title.
            if (gfx::measureText(title, Font::systemFont(17)).width > 110) title = "Back";
            backButton_ = Button::make(ButtonType::Custom);
            backButton_->setTitle(title);
            backButton_->setTitleColor(tint);
            backButton_->setTitleColor(tint.withAlpha(0.3), ControlState::Highlighted);
            backButton_->titleLabel().setFont(Font::systemFont(17));
            backButton_->setContentHorizontalAlignment(ContentHorizontalAlignment::Left);
            // The left inset keeps the text clear of the arrow, which draw() strokes between x 8.5
            // and 18.
            backButton_->setContentEdgeInsets({0, 20, 0, 0});
            backButton_->addAction(ControlEvent::TouchUpInside, [self](Control&) {
                auto bar = self.get();
                if (bar && bar->backAction_) {
                    // Running a copy keeps the function alive even if the action sets a different
                    // one on the bar meanwhile.
                    auto action = bar->backAction_;
                    action();
                }
            });
            Size s = backButton_->sizeThatFits({0, 0});
            backButton_->setFrame({0, 0, s.width + 8, kHeight});
            addSubview(backButton_);
        }
        for (auto& v : left_) addSubview(v);
        for (auto& v : right_) addSubview(v);
        if (top_->titleView()) {
            titleView_ = top_->titleView();
            addSubview(titleView_);
        }
    }
    std::string title = top_ && !top_->title().empty() ? top_->title() : topTitle_;
    // With a title view the label is emptied as well as hidden, so describe() prints no title and
    // the label measures as empty text.
    titleLabel_->setText(titleView_ ? "" : title);
    titleLabel_->setHidden(titleView_ != nullptr);
    titleLabel_->setFont(titleFont_.value_or(Appearance::navigationBar().titleFont.value_or(Font::boldSystemFont(17))));
    titleLabel_->setTextColor(titleColor_.value_or(Appearance::navigationBar().titleColor.value_or(
        barStyle_ == BarStyle::Black ? Color::whiteColor() : Color::black())));
    // Layout is forced at once, so the new views have their final frames when refresh() returns.
    setNeedsLayout();
    layoutIfNeeded();
}

void NavigationBar::layoutSubviews() {
    Rect b = bounds();
    double x = 8;
    if (backButton_) {
        Rect f = backButton_->frame();
        backButton_->setFrame({0, 0, f.width, b.height});
        x = f.width + 4;
    }
    for (auto& v : left_) {
        Rect f = v->frame();
        double h = std::min(f.height, b.height);
        v->setFrame({x, std::round((b.height - h) / 2), f.width, h});
        x += f.width + 4;
    }
    // Right items are placed from the edge inwards, so the first one is outermost. With a bar 375
    // wide and items of 40 and 30, they start at 327 and 293, and r ends at 289.
    double r = b.width - 8;
    for (auto& v : right_) {
        Rect f = v->frame();
        double h = std::min(f.height, b.height);
        r -= f.width;
        v->setFrame({r, std::round((b.height - h) / 2), f.width, h});
        r -= 4;
    }
    if (titleView_) {
        Size s = titleView_->bounds().size();
        titleView_->setFrame({std::round((b.width - s.width) / 2), std::round((b.height - s.height) / 2), s.width, s.height});
    }
    // The title takes the room between the items actually there: centred on the bar when it
    // fits there, else moved towards the narrower side, else shrunk before it is cut.
    double room = std::max(0.0, r - x);
    // With room from x = 80 to r = 289 on a bar 375 wide, a title 150 wide stays centred at 113.
    // One 300 wide is held to 209 and starts at 80, and the label's scale factor does the
    // shrinking.
    double w = std::min(room, std::ceil(titleLabel_->sizeThatFits({0, 0}).width));
    // The inner max keeps the upper bound from falling below x when the items leave no room, as
    // std::clamp requires ordered bounds.
    double left = std::clamp(std::round((b.width - w) / 2), x, std::max(x, r - w));
    titleLabel_->setFrame({left, 0, w, b.height});
}

void NavigationBar::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    // The bar's background also covers the status bar above it.
    Rect bg{b.x, b.y - frame().y, b.width, b.height + frame().y};
    ImageRef bgImage = background_ ? background_ : Appearance::navigationBar().backgroundImage;
    if (bgImage) {
        // An opaque bar backs a see-through picture with its own colour.
        if (!translucent_) {
            ctx.setFillColor(effectiveBarColor().withAlpha(1));
            ctx.fillRect(bg);
        }
        ctx.drawImage(*bgImage, bg);
    } else {
        Color c = effectiveBarColor();
        // Only an opaque colour is thinned; one that already has transparency keeps its own alpha.
        if (translucent_ && c.alpha >= 1) c = c.withAlpha(0.97);
        ctx.setFillColor(c);
        ctx.fillRect(bg);
    }
    ImageRef shadow = shadow_ ? shadow_ : Appearance::navigationBar().shadowImage;
    if (shadow) {
        // A shadow picture hangs below the bar's bounds, while the default hairline lies inside
        // the bottom edge.
        ctx.drawImage(*shadow, {b.x, b.maxY(), b.width, shadow->size().height});
    } else {
        ctx.setFillColor(Color::white(0, 0.3));
        ctx.fillRect({b.x, b.maxY() - 0.5, b.width, 0.5});
    }
    if (backButton_) {
        ctx.setStrokeColor(effectiveTintColor());
        ctx.setLineWidth(3);
        ctx.setLineCap(gfx::LineCap::Round);
        ctx.setLineJoin(gfx::LineJoin::Round);
        ctx.beginPath();
        double cy = b.height / 2;
        ctx.moveTo({18, cy - 10});
        ctx.lineTo({8.5, cy});
        ctx.lineTo({18, cy + 10});
        ctx.strokePath();
    }
}

std::string NavigationBar::describe() const {
    std::string s = "NavigationBar";
    if (!titleLabel_->text().empty()) s += " " + quote(titleLabel_->text());
    return s;
}

// The title label is left out because describe() already prints its text.
std::vector<std::shared_ptr<View>> NavigationBar::dumpSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    if (backButton_) out.push_back(backButton_);
    for (auto& v : left_) out.push_back(v);
    if (titleView_) out.push_back(titleView_);
    for (auto& v : right_) out.push_back(v);
    return out;
}

Toolbar::Toolbar() : Toolbar(Rect{0, 0, 375, kHeight}) {}
Toolbar::Toolbar(const Rect& frame) : View(frame) { setAutoresizingMask(Autoresizing::FlexibleWidth | Autoresizing::FlexibleTopMargin); }

void Toolbar::setItems(std::vector<BarButtonItemRef> items, bool) {
    items_ = std::move(items);
    refresh();
}

void Toolbar::refresh() {
    for (auto& v : views_) v->removeFromSuperview();
    views_.clear();
    Color tint = Appearance::toolbar().tintColor.value_or(tintColor());
    for (auto& item : items_) {
        Weak<Toolbar> self(this);
        item->setChangeHandler([self] {
            if (auto bar = self.get()) bar->refresh();
        });
        auto v = makeBarItemView(item, tint, false);
        // views_ and items_ must match index by index, because layoutSubviews() reads both with
        // the same i.
        views_.push_back(v);
        addSubview(v);
    }
    setNeedsLayout();
    layoutIfNeeded();
}

void Toolbar::layoutSubviews() {
    Rect b = bounds();
    double fixed = 0;
    int flexible = 0;
    for (size_t i = 0; i < items_.size(); ++i) {
        // Flexible spaces are told by their item and not by their width, since after one layout
        // their frame holds the previous gap.
        if (items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace) ++flexible;
        else fixed += views_[i]->frame().width;
    }
    // On a bar 375 wide, two 40-point buttons around one flexible space leave 375 - 16 - 80 = 279,
    // which puts the second at 327, ending 8 from the edge. Items that overfill the bar give a gap
    // of 0.
    double spare = std::max(0.0, b.width - 16 - fixed);
    double gap = flexible > 0 ? spare / flexible : 0;
    double x = 8;
    for (size_t i = 0; i < items_.size(); ++i) {
        Rect f = views_[i]->frame();
        double w = items_[i]->systemItem() == BarButtonSystemItem::FlexibleSpace ? gap : f.width;
        double h = std::min(f.height, b.height);
        views_[i]->setFrame({x, std::round((b.height - h) / 2), w, h});
        x += w;
    }
}

void Toolbar::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    ctx.setFillColor(barTint_.value_or(Appearance::toolbar().barTintColor.value_or(Color::rgb(247, 247, 247))));
    ctx.fillRect(b);
    ctx.setFillColor(Color::white(0, 0.3));
    ctx.fillRect({b.x, b.y, b.width, 0.5});
}

} // namespace ui
