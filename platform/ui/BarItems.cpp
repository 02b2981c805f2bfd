/*
 * Stores what bars show and tells the listening bar when it changes. Apart from setEnabled() given
 * an unchanged value, a setter here writes its field and then calls changed(), which runs the one
 * installed handler; the handler gets no argument, so the bar has to read the values again. Taps
 * travel the other way, from trigger() into the stored action. Both directions call a local copy
 * of the function, because the code called may replace the stored one.
 */
#include "platform/ui/BarItems.h"

#include "platform/ui/View.h"

namespace ui {

// The constructors write the fields directly and notify nobody, since no handler can be installed
// before the object exists.
BarButtonItem::BarButtonItem(std::string title, BarButtonItemStyle style, Action action)
    : title_(std::move(title)), style_(style), action_(std::move(action)) {}
BarButtonItem::BarButtonItem(ImageRef image, BarButtonItemStyle style, Action action)
    : image_(std::move(image)), style_(style), action_(std::move(action)) {}
BarButtonItem::BarButtonItem(BarButtonSystemItem item, Action action) : system_(item), action_(std::move(action)) {
    // Only Done brings its own style; the other system items, Save included, stay Plain until
    // setStyle().
    if (item == BarButtonSystemItem::Done) style_ = BarButtonItemStyle::Done;
}
BarButtonItem::BarButtonItem(std::shared_ptr<View> customView) : customView_(std::move(customView)) {}

void BarButtonItem::changed() {
    if (changed_) {
        // The copy keeps the callable and its captures alive if the handler installs another
        // handler or releases this item. Nothing touches a member after the call, and the setters
        // end with it too; keep it last.
        auto handler = changed_;
        handler();
    }
}

void BarButtonItem::setTitle(const std::string& title) {
    // An equal title still notifies, so a handler that sets the title of the same item would call
    // itself without end.
    title_ = title;
    changed();
}

std::string BarButtonItem::displayTitle() const {
    // An own title wins over the system item's: a Done item given "OK" shows "OK", and setting ""
    // brings "Done" back.
    if (!title_.empty() || !system_) return title_;
    switch (*system_) {
    case BarButtonSystemItem::Done: return "Done";
    case BarButtonSystemItem::Cancel: return "Cancel";
    case BarButtonSystemItem::Edit: return "Edit";
    case BarButtonSystemItem::Save: return "Save";
    case BarButtonSystemItem::Add: return "+";
    case BarButtonSystemItem::Undo: return "Undo";
    case BarButtonSystemItem::Redo: return "Redo";
    case BarButtonSystemItem::Compose: return "Compose";
    case BarButtonSystemItem::Reply: return "Reply";
    case BarButtonSystemItem::Action: return "Share";
    case BarButtonSystemItem::Organize: return "Organize";
    case BarButtonSystemItem::Bookmarks: return "Bookmarks";
    case BarButtonSystemItem::Search: return "Search";
    case BarButtonSystemItem::Refresh: return "Refresh";
    case BarButtonSystemItem::Stop: return "Stop";
    case BarButtonSystemItem::Camera: return "Camera";
    case BarButtonSystemItem::Trash: return "Trash";
    case BarButtonSystemItem::Play: return "Play";
    case BarButtonSystemItem::Pause: return "Pause";
    case BarButtonSystemItem::Rewind: return "Rewind";
    case BarButtonSystemItem::FastForward: return "Fast Forward";
    // Spaces have no text. There is no default label, so a compiler can warn when a new enumerator
    // lacks a case here.
    case BarButtonSystemItem::FlexibleSpace:
    case BarButtonSystemItem::FixedSpace: return "";
    }
    return "";
}

void BarButtonItem::setImage(ImageRef image) {
    image_ = std::move(image);
    changed();
}
void BarButtonItem::setStyle(BarButtonItemStyle style) {
    style_ = style;
    changed();
}
void BarButtonItem::setCustomView(std::shared_ptr<View> view) {
    customView_ = std::move(view);
    changed();
}
void BarButtonItem::setEnabled(bool enabled) {
    // An unchanged value returns early and spares the bar a needless update.
    if (enabled_ == enabled) return;
    enabled_ = enabled;
    changed();
}
void BarButtonItem::setTintColor(std::optional<Color> color) {
    tint_ = color;
    changed();
}
void BarButtonItem::setWidth(double width) {
    width_ = width;
    changed();
}

void BarButtonItem::trigger() {
    if (!enabled_ || !action_) return;
    // Copied for the same reason as the handler in changed(): the action may call setAction() or
    // drop the last reference to the item while it runs.
    auto action = action_;
    action();
}

void NavigationItem::changed() {
    if (changed_) {
        auto handler = changed_;
        handler();
    }
}

void NavigationItem::setTitle(const std::string& title) {
    title_ = title;
    changed();
}
void NavigationItem::setTitleView(std::shared_ptr<View> view) {
    titleView_ = std::move(view);
    changed();
}
void NavigationItem::setPrompt(const std::string& prompt) {
    prompt_ = prompt;
    changed();
}
void NavigationItem::setLeftBarButtonItem(BarButtonItemRef item, bool) {
    // The single item replaces the whole side, however many items stood there, and null leaves the
    // side empty. The animation flag is ignored.
    left_.clear();
    if (item) left_.push_back(std::move(item));
    changed();
}
void NavigationItem::setRightBarButtonItem(BarButtonItemRef item, bool) {
    right_.clear();
    if (item) right_.push_back(std::move(item));
    changed();
}
void NavigationItem::setLeftBarButtonItems(std::vector<BarButtonItemRef> items, bool) {
    left_.clear();
    // Nulls are dropped and the order kept, so {a, null, b} becomes {a, b}; readers of the list
    // can use each entry without a check. The bar is told once, after the list is complete.
    for (auto& i : items)
        if (i) left_.push_back(i);
    changed();
}
void NavigationItem::setRightBarButtonItems(std::vector<BarButtonItemRef> items, bool) {
    right_.clear();
    for (auto& i : items)
        if (i) right_.push_back(i);
    changed();
}
void NavigationItem::setBackBarButtonItem(BarButtonItemRef item) {
    back_ = std::move(item);
    changed();
}
void NavigationItem::setHidesBackButton(bool hides, bool) {
    hidesBack_ = hides;
    changed();
}
void NavigationItem::setLeftItemsSupplementBackButton(bool on) {
    supplementBack_ = on;
    changed();
}

} // namespace ui
