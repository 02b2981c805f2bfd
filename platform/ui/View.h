#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/Animation.h"
#include "platform/ui/Geometry.h"
#include "platform/ui/Object.h"

namespace ui {

class GestureRecognizer;
class TextInput;
class ViewController;
class Window;
struct KeyStroke;

// How a view follows its superview's size changes.
namespace Autoresizing {
constexpr unsigned None = 0;
constexpr unsigned FlexibleLeftMargin = 1 << 0;
constexpr unsigned FlexibleWidth = 1 << 1;
constexpr unsigned FlexibleRightMargin = 1 << 2;
constexpr unsigned FlexibleTopMargin = 1 << 3;
constexpr unsigned FlexibleHeight = 1 << 4;
constexpr unsigned FlexibleBottomMargin = 1 << 5;
constexpr unsigned FlexibleSize = FlexibleWidth | FlexibleHeight;
} // namespace Autoresizing

// A layer's 3-D transform (row vectors: p' = p × m, as the affine Transform), around the view's
// centre. The screen shows it without perspective: a view turned 90° about the x axis is seen
// edge on, one turned 180° is mirrored upside down.
struct Transform3D {
    double m[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    bool operator==(const Transform3D&) const = default;
    static Transform3D identity() { return {}; }
    // A turn by `angle` radians about the axis (x, y, z); about (1, 0, 0) it flips top over bottom.
    static Transform3D rotation(double angle, double x, double y, double z);
    static Transform3D scale(double sx, double sy, double sz);
    static Transform3D translation(double tx, double ty, double tz);
    static Transform3D fromAffine(const Transform& t);
    // This one, then `t`.
    Transform3D concat(const Transform3D& t) const;
    bool isIdentity() const { return *this == Transform3D{}; }
    // What reaches the screen plane.
    Transform affine() const;
};

// One finger on the screen.
struct Touch {
    Point windowLocation;
    int tapCount = 1;
    Point locationIn(const class View& view) const;
};

// A link shown by a view: its text, address and where it lies in the view.
struct LinkTarget {
    std::string text;
    std::string url;
    Rect rect;
};

// A rectangle of the screen in a retained tree. Frames are in the superview's coordinates,
// bounds in the view's own (a scroll view moves its bounds' origin). Views are always held by
// std::shared_ptr; the superview holds its subviews, everything pointing back is weak.
// Main thread only, as is everything of the UI layer.
class View : public virtual Object, public std::enable_shared_from_this<View> {
public:
    View();
    explicit View(const Rect& frame);
    ~View() override;
    View(const View&) = delete;
    View& operator=(const View&) = delete;

    // Geometry.
    Rect frame() const;
    virtual void setFrame(const Rect& frame);
    Rect bounds() const { return bounds_; }
    virtual void setBounds(const Rect& bounds);
    Point center() const { return center_; }
    void setCenter(Point center);
    // The affine transform drawn; a 3-D one shows as its projection on the screen.
    const Transform& transform() const { return transform_; }
    void setTransform(const Transform& t);
    const Transform3D& transform3D() const { return transform3D_; }
    void setTransform3D(const Transform3D& t);
    unsigned autoresizingMask() const { return autoresizing_; }
    void setAutoresizingMask(unsigned mask) { autoresizing_ = mask; }
    bool autoresizesSubviews() const { return autoresizesSubviews_; }
    void setAutoresizesSubviews(bool on) { autoresizesSubviews_ = on; }

    // Hierarchy.
    View* superview() const { return superview_.get(); }
    const std::vector<std::shared_ptr<View>>& subviews() const { return subviews_; }
    void addSubview(const std::shared_ptr<View>& view);
    void insertSubview(const std::shared_ptr<View>& view, size_t index);
    void insertSubviewBelow(const std::shared_ptr<View>& view, const View* sibling);
    void insertSubviewAbove(const std::shared_ptr<View>& view, const View* sibling);
    void removeFromSuperview();
    void bringSubviewToFront(const View* view);
    void sendSubviewToBack(const View* view);
    bool isDescendantOf(const View* view) const; // true for the view itself
    // This view or the first descendant (depth first) with the tag.
    std::shared_ptr<View> viewWithTag(long tag);
    Window* window() const;
    // The controller whose root view this is, if any.
    ViewController* viewController() const { return controller_.get(); }
    void setViewController(ViewController* controller);

    // Look.
    bool isHidden() const { return hidden_; }
    void setHidden(bool hidden);
    double alpha() const { return alpha_; }
    void setAlpha(double alpha);
    Color backgroundColor() const { return background_; }
    void setBackgroundColor(const Color& color);
    Color borderColor() const { return borderColor_; }
    void setBorderColor(const Color& color) { borderColor_ = color; }
    double borderWidth() const { return borderWidth_; }
    void setBorderWidth(double width) { borderWidth_ = width; }
    double cornerRadius() const { return cornerRadius_; }
    void setCornerRadius(double radius) { cornerRadius_ = radius; }
    bool clipsToBounds() const { return clips_; }
    void setClipsToBounds(bool clips) { clips_ = clips; }
    // A layer shadow under the view's background (drawn without blur).
    void setShadow(const Color& color, Size offset, double opacity, double radius = 3);
    // The tint: own, else the superview's, else the toolkit's blue.
    Color tintColor() const;
    void setTintColor(std::optional<Color> color);
    ContentMode contentMode() const { return contentMode_; }
    void setContentMode(ContentMode mode) { contentMode_ = mode; }

    long tag() const { return tag_; }
    void setTag(long tag) { tag_ = tag; }
    const std::string& accessibilityLabel() const { return accessibilityLabel_; }
    void setAccessibilityLabel(const std::string& label) { accessibilityLabel_ = label; }
    bool isUserInteractionEnabled() const { return interaction_; }
    void setUserInteractionEnabled(bool on) { interaction_ = on; }
    bool isExclusiveTouch() const { return exclusiveTouch_; }
    void setExclusiveTouch(bool on) { exclusiveTouch_ = on; }

    // Layer animations. Adding a transition under a key in use removes the one there (its stop
    // reports finished = false); removing reports the same at once.
    void addAnimation(const Transition& transition, const std::string& key);
    void removeAnimation(const std::string& key);
    void removeAllAnimations();
    std::vector<std::string> animationKeys() const;
    const Transition* animationForKey(const std::string& key) const;

    // Layout. setNeedsLayout schedules a layout pass on the main run loop; layoutIfNeeded runs
    // pending layout of this view and its subviews at once.
    void setNeedsLayout();
    void layoutIfNeeded();
    virtual void layoutSubviews() {}
    // Shows `rect` (this view's coordinates), with as much of `margins` around it as there is room
    // for, where this view scrolls; a view that does not scroll leaves it to those around it.
    virtual void bringIntoSight(const Rect&, const EdgeInsets&) {}
    virtual Size sizeThatFits(Size size) const;
    void sizeToFit();
    // Insets of the area not covered by bars (status bar, navigation bar, toolbars).
    virtual EdgeInsets safeAreaInsets() const;
    // Set by containers on the root views of their children.
    void setContainerSafeAreaInsets(std::optional<EdgeInsets> insets);

    // Drawing: custom views draw their content in their bounds' coordinates.
    virtual void draw(DrawingContext& ctx, const Rect& rect) {}
    void setNeedsDisplay() { needsDisplay_ = true; }
    bool needsDisplay() const { return needsDisplay_; }

    // Coordinates.
    Point convertToWindow(Point p) const;
    Point convertFromWindow(Point p) const;
    Point convert(Point p, const View* to) const; // to null: the window
    Rect convert(const Rect& r, const View* to) const;
    Rect frameInWindow() const;
    Point convertFromSuperview(Point p) const;

    // Touches. hitTest takes a point in the view's own coordinates.
    virtual std::shared_ptr<View> hitTest(Point p);
    virtual bool pointInside(Point p) const;
    void addGestureRecognizer(const std::shared_ptr<GestureRecognizer>& recognizer);
    void removeGestureRecognizer(const GestureRecognizer* recognizer);
    const std::vector<std::shared_ptr<GestureRecognizer>>& gestureRecognizers() const { return recognizers_; }
    // Whether the view answers the touches it gets itself: every class that overrides a touch
    // handler below says so (a control, a text, a picker, a grid of days). One that does not
    // hands them on, as touchesHandedOn() says.
    virtual bool handlesTouches() const { return false; }
    // Whether a touch meant for the view while its touches are off is refused, not taken by the
    // container it sits in: a control that is off is not pressed through its row.
    virtual bool refusesTouchesWhileOff() const { return false; }
    // What the view is, as it sets it itself: the window's touch routing, the Tab order and the
    // runner ask the view rather than its class.
    // Switched off (a disabled control): Tab passes over it, the runner says why a tap failed.
    bool isOff() const { return off_; }
    // Its touches are its own: the recognisers of the views around it do not see them (a control).
    bool keepsItsTouches() const { return keepsTouches_; }
    // Where a touch this view hands on goes: to its controller or, without one, to its superview.
    struct TouchesHandedOn {
        ViewController* controller = nullptr;
        View* superview = nullptr;
    };
    TouchesHandedOn touchesHandedOn() const;

    // First responder (text entry).
    virtual bool canBecomeFirstResponder() const { return false; }
    // The text the view edits or selects, for what reaches it from outside (keys, the clipboard,
    // an input method); none for a view without text of its own.
    virtual TextInput* textInput() { return nullptr; }
    virtual bool canResignFirstResponder() { return true; }
    // Asked before the view becomes first responder (a text field asks its delegate).
    virtual bool shouldBecomeFirstResponder() { return true; }
    // A first responder that takes typed text brings up the virtual keyboard.
    virtual bool usesKeyboard() const { return canBecomeFirstResponder(); }
    static View* firstResponder();
    static void forgetFirstResponder(); // tests
    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const;
    // Resigns the first responder when it is this view or inside it.
    bool endEditing(bool force = true);

    // What the view shows, for the test driver: its text (label text, button title, field text)
    // and one line describing it in a dump ("" leaves the view out, not its subviews).
    virtual std::string text() const { return {}; }
    // Texts the driver matches: the text, the accessibility label and, for fields, the
    // placeholder.
    virtual std::vector<std::string> searchableTexts() const;
    virtual std::string describe() const;
    virtual std::vector<LinkTarget> links() const { return {}; }
    // Subviews the dump and the driver visit (containers of virtual content narrow this).
    virtual std::vector<std::shared_ptr<View>> visibleSubviews() const { return subviews_; }
    // Subviews a dump lists under this view's line (parts its line already describes are left out).
    virtual std::vector<std::shared_ptr<View>> dumpSubviews() const { return visibleSubviews(); }
    std::string className() const;
    // Not hidden, not transparent, up to a window.
    bool isVisibleOnScreen() const;

    // Tests and the renderer: pending layout anywhere.
    static bool layoutPending();
    static void layoutAllWindows();

protected:
    // Event handlers: a subclass answers them, the dispatch of `ViewEvents` calls them.
    // Touches.
    virtual void touchesBegan(const std::vector<Touch>& touches);
    virtual void touchesMoved(const std::vector<Touch>& touches);
    virtual void touchesEnded(const std::vector<Touch>& touches);
    virtual void touchesCancelled(const std::vector<Touch>& touches);
    // A desktop's pointer and keys, for controls that take them themselves rather than leave
    // them to the scroll view around: whether a drag along that axis begun on the view moves it
    // (a picker's column, a field's selection); a wheel turn over it at `p` (own coordinates) by
    // (dx, dy), in notches or, when `notches` is false, in points a finger moves; a key for the
    // view last touched. The last two answer whether the view used them.
    virtual bool tracksDrag(bool horizontal) const { return false; }
    virtual bool scrollWheel(Point p, double dx, double dy, bool notches) { return false; }
    virtual bool keyPressed(const KeyStroke& key) { return false; }
    // Hooks.
    virtual void didMoveToSuperview() {}
    virtual void willMoveToWindow(Window* window) {}
    virtual void didMoveToWindow() {}
    virtual void didAddSubview(View* view) {}
    virtual void willRemoveSubview(View* view) {}
    virtual void didBecomeFirstResponder() {}
    virtual void didResignFirstResponder() {}
    // Called with the old bounds size when the size changes.
    virtual void boundsSizeChanged(Size oldSize);
    void setOff(bool off) { off_ = off; }
    void setKeepsItsTouches(bool keeps) { keepsTouches_ = keeps; }

private:
    friend struct ViewEvents;
    void autoresize(View& child, Size oldSize, Size newSize);
    bool resignFirstResponderKeepingKeyboard();
    void notifyMoveToWindow(Window* window, bool did);
    void detachFrom(View& parent);
    using TouchHandler = void (View::*)(const std::vector<Touch>&);
    using ControllerTouchHandler = void (ViewController::*)(const std::vector<Touch>&);
    void handOnTouches(const std::vector<Touch>& touches, TouchHandler view, ControllerTouchHandler controller);

    Weak<View> superview_;
    std::vector<std::shared_ptr<View>> subviews_;
    Weak<ViewController> controller_;
    Rect bounds_;
    Point center_;
    Transform transform_;
    Transform3D transform3D_;
    struct LayerAnimation {
        Transition transition;
        long id = 0;
        bool started = false;
    };
    std::map<std::string, LayerAnimation> animations_;
    void layerAnimationStarted(const std::string& key, long id);
    void layerAnimationEnded(const std::string& key, long id, bool finished);
    unsigned autoresizing_ = Autoresizing::None;
    bool autoresizesSubviews_ = true;
    bool hidden_ = false;
    double alpha_ = 1;
    Color background_ = Color::clear();
    Color borderColor_ = Color::black();
    double borderWidth_ = 0;
    double cornerRadius_ = 0;
    bool clips_ = false;
    std::optional<Color> tint_;
    ContentMode contentMode_ = ContentMode::ScaleToFill;
    long tag_ = 0;
    std::string accessibilityLabel_;
    bool interaction_ = true;
    bool exclusiveTouch_ = false;
    bool off_ = false;
    bool keepsTouches_ = false;
    bool needsLayout_ = true;
    bool needsDisplay_ = true;
    std::optional<EdgeInsets> containerSafeArea_;
    std::vector<std::shared_ptr<GestureRecognizer>> recognizers_;

public:
    struct LayerShadow {
        Color color;
        Size offset;
        double opacity = 0;
        double radius = 3;
    };
    const std::optional<LayerShadow>& layerShadow() const { return shadow_; }

private:
    std::optional<LayerShadow> shadow_;
};

// The one way in for the events the application, the keys, the desktop's pointer and the test
// driver deliver to a view; the handlers themselves are protected.
struct ViewEvents {
    static void touchesBegan(View& v, const std::vector<Touch>& touches) { v.touchesBegan(touches); }
    static void touchesMoved(View& v, const std::vector<Touch>& touches) { v.touchesMoved(touches); }
    static void touchesEnded(View& v, const std::vector<Touch>& touches) { v.touchesEnded(touches); }
    static void touchesCancelled(View& v, const std::vector<Touch>& touches) { v.touchesCancelled(touches); }
    static bool tracksDrag(const View& v, bool horizontal) { return v.tracksDrag(horizontal); }
    static bool scrollWheel(View& v, Point p, double dx, double dy, bool notches) { return v.scrollWheel(p, dx, dy, notches); }
    static bool keyPressed(View& v, const KeyStroke& key) { return v.keyPressed(key); }
    static void didResignFirstResponder(View& v) { v.didResignFirstResponder(); }
};

// Quotes a text for dumps: "text" with newlines as \n.
std::string quote(const std::string& text);

} // namespace ui
