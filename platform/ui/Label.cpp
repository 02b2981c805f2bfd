#include "platform/ui/Label.h"

#include <cmath>

namespace ui {

Label::Label() { setUserInteractionEnabled(false); }
Label::Label(const Rect& frame, const std::string& text) : View(frame), text_(text) { setUserInteractionEnabled(false); }

std::string Label::text() const { return attributed_ ? attributed_->text() : text_; }

void Label::setText(const std::string& text) {
    text_ = text;
    attributed_.reset();
    setNeedsDisplay();
}

void Label::setAttributedText(std::optional<AttributedString> text) {
    attributed_ = std::move(text);
    if (attributed_) text_ = attributed_->text();
    setNeedsDisplay();
}

void Label::setFont(const Font& font) { font_ = font; }
void Label::setTextColor(const Color& color) { textColor_ = color; }
void Label::setTextAlignment(TextAlignment a) { alignment_ = a; }
void Label::setNumberOfLines(int lines) { lines_ = lines < 0 ? 0 : lines; }
void Label::setLineBreakMode(LineBreakMode mode) { lineBreak_ = mode; }
void Label::setAdjustsFontSizeToFitWidth(bool on) { shrink_ = on; }
void Label::setMinimumScaleFactor(double scale) { minScale_ = scale; }
void Label::setMinimumFontSize(double size) {
    if (font_.pointSize() > 0) minScale_ = size / font_.pointSize();
}

gfx::TextStyle Label::textStyle(const Font& font) const {
    gfx::TextStyle s;
    s.font = font;
    Color c = textColor_;
    if (highlighted_ && highlightedColor_) c = *highlightedColor_;
    if (!enabled_) c = c.withAlpha(c.alpha * 0.44);
    s.color = c;
    s.alignment = alignment_;
    s.lineBreak = lineBreak_;
    return s;
}

AttributedString Label::displayedText() const {
    if (attributed_) return *attributed_;
    return AttributedString(text_);
}

int Label::lineLimit() const {
    if (lines_ > 0) return lines_;
    return textStyle(effectiveFont()).forText(displayedText()).linesFitting(bounds().height);
}

Font Label::effectiveFont() const {
    if (!shrink_ || text().empty() || bounds().width <= 0) return font_;
    double scale = minScale_ > 0 ? std::min(1.0, minScale_) : 0.5;
    double minSize = font_.pointSize() * scale;
    AttributedString t = displayedText();
    for (double size = font_.pointSize(); size >= minSize - 1e-9; size -= 0.5) {
        Font f = font_.withSize(size);
        gfx::TextStyle st = textStyle(f);
        if (lines_ == 1) {
            if (gfx::measureText(t, st, 0, 0).width <= bounds().width + 0.01) return f;
        } else {
            gfx::TextLayout layout(t, st, bounds().width, 0);
            bool linesOk = lines_ == 0 || layout.lineCount() <= lines_;
            if (linesOk && layout.size().height <= bounds().height + 0.01) return f;
        }
    }
    return font_.withSize(minSize);
}

Size Label::sizeThatFits(Size size) const {
    if (text().empty()) return {0, 0};
    double width = lines_ == 1 ? 0 : size.width;
    if (lines_ != 1 && preferredMaxWidth_ > 0 && (width <= 0 || width > preferredMaxWidth_)) width = preferredMaxWidth_;
    Size s = gfx::measureText(displayedText(), textStyle(font_), width, lines_);
    return {std::ceil(s.width), std::ceil(s.height)};
}

Point Label::textOrigin(Size textSize) const {
    Rect b = bounds();
    return {b.x, b.y + (b.height - textSize.height) / 2};
}

void Label::draw(DrawingContext& ctx, const Rect&) {
    // A label with no room shows nothing (a button's title squeezed out by its picture).
    if (text().empty() || bounds().width <= 0 || bounds().height <= 0) return;
    Font f = effectiveFont();
    gfx::TextStyle st = textStyle(f);
    AttributedString t = displayedText();
    int limit = lines_ > 0 ? lines_ : st.forText(t).linesFitting(bounds().height);
    gfx::TextLayout layout(t, st, bounds().width, limit);
    Size size = layout.size();
    Point o = textOrigin(size);
    if (shadowColor_ && !shadowColor_->isClear()) {
        // The same lines and faces as the text, in the shadow's colour only.
        gfx::TextStyle ss = st;
        ss.color = *shadowColor_;
        AttributedString shade = t;
        TextAttributes colour;
        colour.color = *shadowColor_;
        shade.addAttributes({0, shade.text().size()}, colour);
        gfx::TextLayout(shade, ss, bounds().width, limit).draw(ctx.cairo(), {o.x + shadowOffset_.width, o.y + shadowOffset_.height});
    }
    layout.draw(ctx.cairo(), o);
}

std::string Label::describe() const {
    std::string s = "Label " + quote(text());
    if (!accessibilityLabel().empty() && accessibilityLabel() != text()) s += " label=" + quote(accessibilityLabel());
    return s;
}

} // namespace ui
