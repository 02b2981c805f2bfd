/*
 * Shows a title and a picture that depend on the control's state. The setters keep values in one
 * map per property, keyed by state bits; refresh() picks the entries for the current state through
 * lookup() and hands them to a label and an image view, the button's own subviews. It runs after
 * each such setter and each state change, then asks for layout, where layoutSubviews() places the
 * two side by side. draw() adds only what lies outside those subviews: the background picture, the
 * touch glow and the circled glyphs.
 */
#include "platform/ui/Button.h"

#include <cmath>

namespace ui {

Button::Button(ButtonType type) : Button(Rect{}, type) {}

Button::Button(const Rect& frame, ButtonType type) : Control(frame), type_(type) {
    // Both subviews must exist before refresh() runs, since it uses them without a check.
    titleLabel_ = std::make_shared<Label>();
    titleLabel_->setFont(Font::systemFont(15));
    titleLabel_->setTextAlignment(TextAlignment::Center);
    titleLabel_->setLineBreakMode(LineBreakMode::TruncateMiddle);
    imageView_ = std::make_shared<ImageView>();
    imageView_->setContentMode(ContentMode::Center);
    addSubview(imageView_);
    addSubview(titleLabel_);
    if (type == ButtonType::DetailDisclosure || type == ButtonType::InfoDark || type == ButtonType::InfoLight) {
        // Only an empty frame gets the 22 by 22 default, at the given origin; a caller's real size
        // is kept. These types draw their glyph instead of having a title, so the accessibility
        // label supplies the words.
        if (frame.isEmpty()) setFrame({frame.x, frame.y, 22, 22});
        setAccessibilityLabel("More Info");
    } else if (type == ButtonType::ContactAdd) {
        if (frame.isEmpty()) setFrame({frame.x, frame.y, 22, 22});
        setAccessibilityLabel("Add");
    }
    // Brings the new subviews in line with the still empty maps, so that colour and opacity are
    // right before any setter is called.
    refresh();
}

std::shared_ptr<Button> Button::make(ButtonType type, const Rect& frame) { return std::make_shared<Button>(frame, type); }

template <class T>
std::optional<T> Button::lookup(const std::map<unsigned, T>& m, unsigned state) {
    // The exact combination wins; after that single states are tried in the order Disabled,
    // Selected, Highlighted, and last Normal. With entries for Selected and Highlighted, a button
    // in both states gets Selected's. Smaller combinations are not tried: an entry for Selected
    // with Highlighted is not found once Disabled is set as well.
    if (auto it = m.find(state); it != m.end()) return it->second;
    if (state & ControlState::Disabled)
        if (auto it = m.find(ControlState::Disabled); it != m.end()) return it->second;
    if (state & ControlState::Selected)
        if (auto it = m.find(ControlState::Selected); it != m.end()) return it->second;
    if (state & ControlState::Highlighted)
        if (auto it = m.find(ControlState::Highlighted); it != m.end()) return it->second;
    if (auto it = m.find(ControlState::Normal); it != m.end()) return it->second;
    return std::nullopt;
}

void Button::setTitle(const std::string& title, unsigned state) {
    // An empty title is still an entry, so it hides the Normal title for that state instead of
    // falling back to it.
    titles_[state] = title;
    refresh();
}
std::optional<std::string> Button::title(unsigned state) const {
    // Looks at this exact state with no fallback, so the answer may be none while currentTitle()
    // still finds a text.
    auto it = titles_.find(state);
    return it == titles_.end() ? std::nullopt : std::optional(it->second);
}
void Button::setAttributedTitle(std::optional<AttributedString> title, unsigned state) {
    // None removes the entry, which lets lookup() fall back again; an empty attributed text would
    // be stored and shown.
    if (title) attributedTitles_[state] = *title;
    else attributedTitles_.erase(state);
    refresh();
}
void Button::setTitleColor(const Color& color, unsigned state) {
    titleColors_[state] = color;
    refresh();
}
std::optional<Color> Button::titleColor(unsigned state) const {
    auto it = titleColors_.find(state);
    return it == titleColors_.end() ? std::nullopt : std::optional(it->second);
}
void Button::setImage(ImageRef image, unsigned state) {
    // Every state's picture, decoded ahead as the image view's: a tap shows the pressed one.
    if (image && !image->isDecoded()) gfx::Image::decodeAhead({image});
    // A null picture erases the entry rather than storing null, so the state falls back, in the
    // end to the Normal picture.
    if (image) images_[state] = std::move(image);
    else images_.erase(state);
    refresh();
}
ImageRef Button::image(unsigned state) const {
    auto it = images_.find(state);
    return it == images_.end() ? nullptr : it->second;
}
void Button::setBackgroundImage(ImageRef image, unsigned state) {
    // Decoded ahead for the same reason as in setImage().
    if (image && !image->isDecoded()) gfx::Image::decodeAhead({image});
    if (image) backgrounds_[state] = std::move(image);
    else backgrounds_.erase(state);
    refresh();
}
ImageRef Button::backgroundImage(unsigned state) const {
    auto it = backgrounds_.find(state);
    return it == backgrounds_.end() ? nullptr : it->second;
}

std::string Button::currentTitle() const {
    // Any attributed title that lookup() finds beats the plain ones, even a closer match: with an
    // attributed Normal title and a plain Highlighted one, the pressed button keeps the attributed
    // title. refresh() follows the same order.
    if (auto a = lookup(attributedTitles_, state())) return a->text();
    return lookup(titles_, state()).value_or("");
}

Color Button::currentTitleColor() const {
    if (auto c = lookup(titleColors_, state())) {
        // A system button without a colour of its own for the state dims the normal one.
        if (type_ == ButtonType::System && !titleColors_.count(state())) {
            // Scales the colour's own opacity: a Normal colour of opacity 0.8 becomes 0.28 when
            // disabled and 0.16 when highlighted. Disabled is tested first, so it decides when
            // both hold.
            if (!isEnabled()) return c->withAlpha(c->alpha * 0.35);
            if (isHighlighted()) return c->withAlpha(c->alpha * 0.2);
        }
        return *c;
    }
    // Reached when neither the state nor Normal has a colour. Custom buttons then use white in
    // every state, the other types the tint.
    if (type_ == ButtonType::Custom) return Color::whiteColor();
    Color tint = tintColor();
    if (!isEnabled()) return Color::white(0.55, 0.6);
    if (isHighlighted()) return tint.withAlpha(0.2);
    return tint;
}

ImageRef Button::currentImage() const { return lookup(images_, state()).value_or(nullptr); }
ImageRef Button::currentBackgroundImage() const { return lookup(backgrounds_, state()).value_or(nullptr); }

void Button::stateChanged() {
    // Title, colour and picture are all looked up by state(), so each state change has to work
    // them out again.
    refresh();
    Control::stateChanged();
}

void Button::refresh() {
    // One label serves both kinds of title, and an empty text clears what an earlier state left in
    // it.
    if (auto a = lookup(attributedTitles_, state())) titleLabel_->setAttributedText(*a);
    else titleLabel_->setText(lookup(titles_, state()).value_or(""));
    titleLabel_->setTextColor(currentTitleColor());
    imageView_->setImage(currentImage());
    bool dim = isHighlighted() && adjustsImage_ && type_ == ButtonType::Custom;
    // A highlighted Custom button shows its picture at 0.6, and otherwise a disabled button shows
    // it at 0.5. With adjustsImage_ off the picture stays at 1.0 in every state; a highlighted
    // System button keeps 1.0 too.
    imageView_->setAlpha(dim ? 0.6 : (isEnabled() || !adjustsImage_ ? 1.0 : 0.5));
    // The new title or picture may have another size, which moves both subviews.
    setNeedsLayout();
}

Size Button::sizeThatFits(Size) const {
    // The proposed size is ignored and the label is measured with the text refresh() last gave it.
    // An empty title counts as no size at all.
    Size t = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->sizeThatFits({0, 0});
    Size i = currentImage() ? currentImage()->size() : Size{0, 0};
    Size b = currentBackgroundImage() ? currentBackgroundImage()->size() : Size{0, 0};
    double w = t.width + i.width + contentInsets_.left + contentInsets_.right;
    double h = std::max(t.height, i.height) + contentInsets_.top + contentInsets_.bottom;
    // The minimum of 30 applies before the background is compared. A 60 by 18 title beside a 20 by
    // 20 picture, without insets, gives 80 by 30 for a System button; a 100 by 40 background
    // raises that to 100 by 40.
    if (type_ == ButtonType::System && h < 30) h = 30;
    return {std::max(w, b.width), std::max(h, b.height)};
}

void Button::layoutSubviews() {
    Rect content = bounds().inset(contentInsets_);
    Size t = titleLabel_->text().empty() ? Size{0, 0} : titleLabel_->sizeThatFits({0, 0});
    ImageRef img = currentImage();
    Size i = img ? img->size() : Size{0, 0};
    // The picture keeps its full width and the title gives way. In a content width of 100 with a
    // picture of 20, a title of 60 fits and the pair starts at 10; a title of 120 is cut to 80 and
    // the pair starts at 0. The outer maximum keeps the title's width from going negative when the
    // picture is wider than the content.
    double titleW = std::min(t.width, std::max(0.0, content.width - i.width));
    double total = i.width + titleW;
    double x = content.x + (content.width - total) / 2;
    switch (contentHorizontalAlignment()) {
    case ContentHorizontalAlignment::Left: x = content.x; break;
    case ContentHorizontalAlignment::Right: x = content.maxX() - total; break;
    case ContentHorizontalAlignment::Fill:
        // The title's frame takes all the width the picture leaves, and the label centres its text
        // within it.
        titleW = std::max(0.0, content.width - i.width);
        x = content.x;
        break;
    default: break;
    }
    // Picture and title are placed vertically each by its own height, so under the default
    // alignment their centres line up even when the heights differ.
    auto vy = [&](double h) {
        switch (contentVerticalAlignment()) {
        case ContentVerticalAlignment::Top: return content.y;
        case ContentVerticalAlignment::Bottom: return content.maxY() - h;
        default: return content.y + (content.height - h) / 2;
        }
    };
    double th = std::min(t.height, content.height > 0 ? std::max(content.height, t.height) : t.height);
    // The insets are applied after both places are settled, so they alter one subview's frame
    // without moving the other.
    imageView_->setFrame(Rect{x, vy(i.height), i.width, i.height}.inset(imageInsets_));
    titleLabel_->setFrame(Rect{x + i.width, vy(th), titleW, th}.inset(titleInsets_));
}

void Button::draw(DrawingContext& ctx, const Rect&) {
    // refresh() sets the opacity of the image view only, so the background has to be faded here,
    // to 0.7 while highlighted.
    if (ImageRef bg = currentBackgroundImage()) ctx.drawImage(*bg, bounds(), isHighlighted() && adjustsImage_ ? 0.7 : 1.0);
    Rect b = bounds();
    if (showsTouch_ && isHighlighted()) {
        // A soft white glow at the centre, in rings of rising opacity.
        constexpr double kGlowRadius = 20;
        // Runs from the largest circle to the smallest, with radii 20, 15, 10 and 5. Each adds
        // white at 0.25 over the ones before, so the opacity grows from 0.25 at the rim to about
        // 0.68 in the middle.
        for (int ring = 4; ring >= 1; --ring) {
            double r = kGlowRadius * ring / 4;
            ctx.setFillColor(Color::white(1, 0.25));
            ctx.fillEllipse({b.midX() - r, b.midY() - r, 2 * r, 2 * r});
        }
    }
    auto drawCircle = [&](const std::string& glyph) {
        Color tint = tintColor();
        // The 1 taken off leaves room for the stroke: in a 22 by 22 button the radius is 10, and
        // half of the 1.2 line reaches 10.6, inside the edge at 11. The glyph's font size is then
        // 12.
        double r = std::min(b.width, b.height) / 2 - 1;
        ctx.setStrokeColor(tint);
        ctx.setLineWidth(1.2);
        ctx.strokeEllipse({b.midX() - r, b.midY() - r, 2 * r, 2 * r});
        gfx::TextStyle st;
        st.font = Font::boldSystemFont(r * 1.2);
        st.color = tint;
        st.alignment = TextAlignment::Center;
        // The measured height serves to centre the glyph vertically; the centred alignment over
        // the full width does the same horizontally.
        Size s = gfx::measureText(glyph, st.font);
        ctx.drawText(glyph, {b.x, b.midY() - s.height / 2, b.width, s.height}, st, 1);
    };
    if (type_ == ButtonType::DetailDisclosure || type_ == ButtonType::InfoDark || type_ == ButtonType::InfoLight)
        drawCircle("i");
    else if (type_ == ButtonType::ContactAdd)
        drawCircle("+");
}

std::string Button::describe() const {
    std::string t = currentTitle();
    std::string s = "Button";
    if (!t.empty()) s += " " + quote(t);
    // The label appears only when it adds something to the title, and the picture's name only when
    // there is neither title nor label to tell the button by.
    if (!accessibilityLabel().empty() && accessibilityLabel() != t) s += " label=" + quote(accessibilityLabel());
    if (t.empty() && accessibilityLabel().empty() && currentImage() && !currentImage()->name().empty())
        s += " image=" + quote(currentImage()->name());
    return s + stateSuffix();
}

} // namespace ui

namespace ui {
std::vector<std::shared_ptr<View>> Button::dumpSubviews() const {
    std::vector<std::shared_ptr<View>> out;
    // The title label and image view are left out because describe() already reports what they
    // show; other visible subviews stay, in their order.
    for (auto& v : visibleSubviews())
        if (v != titleLabel_ && v != imageView_) out.push_back(v);
    return out;
}
} // namespace ui
