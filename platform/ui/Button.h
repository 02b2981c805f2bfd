/*
 * Holds the values a button shows as maps keyed by control state, beside one label and one image
 * view. The setters take a state, Normal by default, and the current... getters take none and
 * answer for the button's present state. The inset setters ask for a new layout, and
 * layoutSubviews and sizeThatFits override the view's own arranging and measuring. State changes
 * come in through stateChanged, which Control calls when enabled, selected or highlighted really
 * changes.
 */
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"

namespace ui {

enum class ButtonType { Custom, System, DetailDisclosure, InfoLight, InfoDark, ContactAdd };

// A tappable title and/or picture with values per state (normal, highlighted, disabled,
// selected); a state without its own value shows the normal one. Custom buttons have white
// titles, system buttons the tint colour.
class Button : public Control {
public:
    explicit Button(ButtonType type = ButtonType::Custom);
    Button(const Rect& frame, ButtonType type = ButtonType::Custom);
    static std::shared_ptr<Button> make(ButtonType type, const Rect& frame = {});

    ButtonType buttonType() const { return type_; }

    void setTitle(const std::string& title, unsigned state = ControlState::Normal);
    std::optional<std::string> title(unsigned state) const;
    void setAttributedTitle(std::optional<AttributedString> title, unsigned state = ControlState::Normal);
    void setTitleColor(const Color& color, unsigned state = ControlState::Normal);
    std::optional<Color> titleColor(unsigned state) const;
    void setImage(ImageRef image, unsigned state = ControlState::Normal);
    ImageRef image(unsigned state) const;
    void setBackgroundImage(ImageRef image, unsigned state = ControlState::Normal);
    ImageRef backgroundImage(unsigned state) const;

    std::string currentTitle() const;
    Color currentTitleColor() const;
    ImageRef currentImage() const;
    ImageRef currentBackgroundImage() const;

    // The reference is to a label the button shares ownership of, so a caller must not keep it
    // longer than the button unless it holds the label by other means. The same goes for
    // imageView().
    Label& titleLabel() { return *titleLabel_; }
    ImageView& imageView() { return *imageView_; }

    EdgeInsets contentEdgeInsets() const { return contentInsets_; }
    void setContentEdgeInsets(EdgeInsets e) { contentInsets_ = e; setNeedsLayout(); }
    EdgeInsets titleEdgeInsets() const { return titleInsets_; }
    void setTitleEdgeInsets(EdgeInsets e) { titleInsets_ = e; setNeedsLayout(); }
    EdgeInsets imageEdgeInsets() const { return imageInsets_; }
    void setImageEdgeInsets(EdgeInsets e) { imageInsets_ = e; setNeedsLayout(); }
    bool adjustsImageWhenHighlighted() const { return adjustsImage_; }
    // Unlike the inset setters, this one and setShowsTouchWhenHighlighted just store the flag and
    // ask for no layout or redraw.
    void setAdjustsImageWhenHighlighted(bool on) { adjustsImage_ = on; }
    bool showsTouchWhenHighlighted() const { return showsTouch_; }
    void setShowsTouchWhenHighlighted(bool on) { showsTouch_ = on; }

    std::string text() const override { return currentTitle(); }
    Size sizeThatFits(Size size) const override;
    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override;

protected:
    void stateChanged() override;

private:
    // Empty when there is nothing to show for the state, which callers must tell apart from a
    // stored value such as an empty title.
    template <class T>
    static std::optional<T> lookup(const std::map<unsigned, T>& m, unsigned state);
    void refresh();

    ButtonType type_;
    // States are bit masks, so a combination is a key of its own: Highlighted | Selected is 1 | 4
    // = 5, apart from keys 1 and 4.
    std::map<unsigned, std::string> titles_;
    std::map<unsigned, AttributedString> attributedTitles_;
    std::map<unsigned, Color> titleColors_;
    std::map<unsigned, ImageRef> images_;
    std::map<unsigned, ImageRef> backgrounds_;
    std::shared_ptr<Label> titleLabel_;
    std::shared_ptr<ImageView> imageView_;
    EdgeInsets contentInsets_;
    EdgeInsets titleInsets_;
    EdgeInsets imageInsets_;
    bool adjustsImage_ = true;
    bool showsTouch_ = false;
};

} // namespace ui
