/*
 * Describes what navigation bars, toolbars and tab bars show, as data kept apart from the bars
 * themselves. A bar installs a change handler on an item, reads its values through the getters,
 * and calls trigger() when the item is tapped. A NavigationItem groups button items by side, but
 * its handler hears only of its own setters: a change inside a button item goes to that item's
 * handler, so a bar has to listen to both. TabBarItem has no handler at all.
 */
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/Object.h"

namespace ui {

// A declaration is enough here, as views are only held through shared pointers; code that uses a
// view's members has to include its header.
class View;

enum class BarButtonItemStyle { Plain, Bordered, Done };
enum class BarButtonSystemItem {
    Done, Cancel, Edit, Save, Add, FlexibleSpace, FixedSpace, Compose, Reply, Action, Organize,
    Bookmarks, Search, Refresh, Stop, Camera, Trash, Play, Pause, Rewind, FastForward, Undo, Redo
};

// A button of a navigation bar or toolbar: a title, a picture, a system item or a view of its
// own, and an action. The bar showing it redraws when it changes.
class BarButtonItem : public virtual Object {
public:
    using Action = std::function<void()>;

    explicit BarButtonItem(std::string title, BarButtonItemStyle style = BarButtonItemStyle::Plain, Action action = {});
    BarButtonItem(ImageRef image, BarButtonItemStyle style, Action action = {});
    explicit BarButtonItem(BarButtonSystemItem item, Action action = {});
    explicit BarButtonItem(std::shared_ptr<View> customView);

    // An item whose action calls `method` on `target` while the target lives.
    template <class T>
    static std::shared_ptr<BarButtonItem> make(const std::string& title, BarButtonItemStyle style, T* target,
                                               void (T::*method)()) {
        // The item starts with an empty action, which setTarget() then fills with a call that
        // checks the target first.
        auto item = std::make_shared<BarButtonItem>(title, style);
        item->setTarget(target, method);
        return item;
    }
    template <class T>
    static std::shared_ptr<BarButtonItem> make(BarButtonSystemItem system, T* target, void (T::*method)()) {
        auto item = std::make_shared<BarButtonItem>(system);
        item->setTarget(target, method);
        return item;
    }

    // The own title only, empty for a plain system item; displayTitle() gives the text to show.
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    // The title shown: the own title, else the system item's.
    std::string displayTitle() const;
    ImageRef image() const { return image_; }
    void setImage(ImageRef image);
    BarButtonItemStyle style() const { return style_; }
    void setStyle(BarButtonItemStyle style);
    std::optional<BarButtonSystemItem> systemItem() const { return system_; }
    std::shared_ptr<View> customView() const { return customView_; }
    void setCustomView(std::shared_ptr<View> view);
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool enabled);
    std::optional<Color> tintColor() const { return tint_; }
    void setTintColor(std::optional<Color> color);
    double width() const { return width_; }
    void setWidth(double width);
    long tag() const { return tag_; }
    // Does not notify, unlike setTitle() and its like, so a new tag causes no redraw.
    void setTag(long tag) { tag_ = tag; }
    bool isSpace() const {
        // An empty optional equals neither value, so items made from a title, a picture or a view
        // are never spaces.
        return system_ == BarButtonSystemItem::FlexibleSpace || system_ == BarButtonSystemItem::FixedSpace;
    }

    // Replacing the action does not notify the bar. The next trigger() uses the new one; an empty
    // action makes a tap do nothing.
    void setAction(Action action) { action_ = std::move(action); }
    template <class T>
    void setTarget(T* target, void (T::*method)()) {
        // The action captures a weak reference, not the raw pointer. The item therefore does not
        // keep its target alive, a screen may own an item that targets itself without a cycle, and
        // a tap after the target has gone does nothing.
        Weak<T> weak(target);
        action_ = [weak, method] {
            if (T* t = weak.get()) (t->*method)();
        };
    }
    // Runs the action (a tap on the item's button).
    void trigger();

    // The bar showing the item listens here.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void changed();
    std::string title_;
    ImageRef image_;
    BarButtonItemStyle style_ = BarButtonItemStyle::Plain;
    // Set by the system item constructor alone and without a setter, so an item cannot turn into a
    // system item or a space later.
    std::optional<BarButtonSystemItem> system_;
    std::shared_ptr<View> customView_;
    bool enabled_ = true;
    std::optional<Color> tint_;
    double width_ = 0;
    long tag_ = 0;
    Action action_;
    // There is room for one listener: installing a second handler silently replaces the first, so
    // an item can keep only one bar up to date.
    std::function<void()> changed_;
};

using BarButtonItemRef = std::shared_ptr<BarButtonItem>;

// What a navigation bar shows for one controller.
class NavigationItem {
public:
    const std::string& title() const { return title_; }
    void setTitle(const std::string& title);
    std::shared_ptr<View> titleView() const { return titleView_; }
    void setTitleView(std::shared_ptr<View> view);
    const std::string& prompt() const { return prompt_; }
    void setPrompt(const std::string& prompt);

    // The first entry of the list, or null when that side is empty; further entries are seen only
    // through the plural getters.
    BarButtonItemRef leftBarButtonItem() const { return left_.empty() ? nullptr : left_.front(); }
    BarButtonItemRef rightBarButtonItem() const { return right_.empty() ? nullptr : right_.front(); }
    // A reference to the live list, which the setters clear and refill. Copy it before running
    // code that may set the items while you walk through it.
    const std::vector<BarButtonItemRef>& leftBarButtonItems() const { return left_; }
    const std::vector<BarButtonItemRef>& rightBarButtonItems() const { return right_; }
    // Each side is one list, so the singular and plural setters overwrite each other's result. The
    // definitions ignore `animated`: the change handler is not told whether a change should be
    // animated.
    void setLeftBarButtonItem(BarButtonItemRef item, bool animated = false);
    void setRightBarButtonItem(BarButtonItemRef item, bool animated = false);
    void setLeftBarButtonItems(std::vector<BarButtonItemRef> items, bool animated = false);
    void setRightBarButtonItems(std::vector<BarButtonItemRef> items, bool animated = false);
    // The item whose title the next screen's back button shows.
    BarButtonItemRef backBarButtonItem() const { return back_; }
    void setBackBarButtonItem(BarButtonItemRef item);
    bool hidesBackButton() const { return hidesBack_; }
    void setHidesBackButton(bool hides, bool animated = false);
    bool leftItemsSupplementBackButton() const { return supplementBack_; }
    void setLeftItemsSupplementBackButton(bool on);

    // Replaces the earlier handler, as on a button item.
    void setChangeHandler(std::function<void()> handler) { changed_ = std::move(handler); }

private:
    void changed();
    std::string title_;
    std::shared_ptr<View> titleView_;
    std::string prompt_;
    // Neither side ever holds a null entry, because the setters that fill the lists skip them.
    std::vector<BarButtonItemRef> left_;
    std::vector<BarButtonItemRef> right_;
    BarButtonItemRef back_;
    bool hidesBack_ = false;
    bool supplementBack_ = false;
    std::function<void()> changed_;
};

// What a tab bar shows for one controller.
struct TabBarItem {
    // These are bare fields: writing one notifies nobody, so whoever changes an item has to get
    // the tab bar updated by other means.
    std::string title;
    ImageRef image;
    ImageRef selectedImage;
    std::string badgeValue;
    long tag = 0;
};

} // namespace ui
