/*
 * Lays out and draws a read-only text, shrinks its font to fit when asked, and adds selection by
 * pointer and keys on top. Sizes, line limits and fonts are worked out anew from the stored
 * settings at each call, so no cached layout can go stale. Drawing, hit testing and selection
 * bands share one layout routine, which keeps carets and bands on the glyphs. Shrinking is also
 * run ahead on a worker, where its result is dropped and just the loaded fonts matter.
 */
#include "platform/ui/Label.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/graphics/FrameTrace.h"
#include "platform/graphics/FramesDrawn.h"
#include "platform/ui/KeyInput.h"

namespace ui {

Label::Label() { setUserInteractionEnabled(false); }
Label::Label(const Rect& frame, const std::string& text) : View(frame), text_(text) { setUserInteractionEnabled(false); }

std::string Label::text() const { return attributed_ ? attributed_->text() : text_; }

void Label::setText(const std::string& text) {
    text_ = text;
    attributed_.reset();
    setNeedsDisplay();
    prepareShrinking();
}

// Clearing with nullopt leaves text_ holding the last attributed characters, so the label goes on
// showing them in its plain style.
void Label::setAttributedText(std::optional<AttributedString> text) {
    attributed_ = std::move(text);
    if (attributed_) text_ = attributed_->text();
    setNeedsDisplay();
    prepareShrinking();
}

void Label::setFont(const Font& font) {
    // Loaded on a worker while the screen is built, not by its first drawing.
    if (!(font == font_)) gfx::prepareFont(font);
    font_ = font;
    prepareShrinking();
}
void Label::setTextColor(const Color& color) { textColor_ = color; }
void Label::setTextAlignment(TextAlignment a) { alignment_ = a; }
void Label::setNumberOfLines(int lines) { lines_ = lines < 0 ? 0 : lines; }
void Label::setLineBreakMode(LineBreakMode mode) { lineBreak_ = mode; }
void Label::setAdjustsFontSizeToFitWidth(bool on) {
    shrink_ = on;
    prepareShrinking();
}
void Label::setMinimumScaleFactor(double scale) {
    minScale_ = scale;
    prepareShrinking();
}
// Kept as a ratio to the font set at this moment, so set the font first: 10 on a 20 point font
// stores 0.5, and a later 30 point font may shrink to 15.
void Label::setMinimumFontSize(double size) {
    if (font_.pointSize() > 0) minScale_ = size / font_.pointSize();
}

gfx::TextStyle Label::textStyle(const Font& font) const {
    gfx::TextStyle s;
    s.font = font;
    Color c = textColor_;
    if (highlighted_ && highlightedColor_) c = *highlightedColor_;
    // Fades whichever colour was picked above, so a disabled label is dimmed when highlighted too.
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

namespace {

// The font of `style` at the largest size on half-point steps from its own down to `minScale` of
// it at which `text` fits `room` in `lines` (0: any number), or at the smallest. Each size tried
// is a font to load on a screen's first frame, so few are tried: a text needs no more room in
// a smaller font, and a line's width follows its font's size.
Font shrunkToFit(const AttributedString& text, gfx::TextStyle style, Size room, int lines, double minScale) {
    const Font font = style.font;
    const double top = font.pointSize();
    // For 17 points and a scale of 0.7 the floor is 11.9 and `last` is 10, the step at 12 points.
    // The 1e-9 keeps rounding from losing a step that lands exactly on the floor.
    const double minSize = top * (minScale > 0 ? std::min(1.0, minScale) : 0.5);
    const int last = static_cast<int>(std::floor((top - minSize + 1e-9) / 0.5));
    auto sizeAt = [&](int step) { return top - 0.5 * step; };
    std::optional<double> widthAtTop;
    auto fits = [&](int step) {
        style.font = font.withSize(sizeAt(step));
        // A single line is measured unwrapped and judged by width alone; its height is not
        // compared with the room.
        if (lines == 1) {
            const double width = gfx::measureText(text, style, 0, 0).width;
            if (step == 0) widthAtTop = width;
            return width <= room.width + 0.01;
        }
        // Laid out with no line limit, so lineCount tells how many lines the text needs rather
        // than how many it was allowed.
        gfx::TextLayout layout(text, style, room.width, 0);
        return (lines == 0 || layout.lineCount() <= lines) && layout.size().height <= room.height + 0.01;
    };
    if (fits(0)) return font;
    // Steps up to `lo` do not fit, from `hi` on they do (one past the last: none fits).
    int lo = 0, hi = last + 1;
    auto probe = [&](int step) {
        if (fits(step)) hi = step;
        else lo = step;
    };
    // Width follows size, so the fitting step can be computed. With 17 points, a text 120 wide and
    // room for 100, the size should be about 14.17, which rounds up to step 6, or 14 points.
    if (widthAtTop && *widthAtTop > 0) {
        const int guess = static_cast<int>(std::ceil((top - top * (room.width + 0.01) / *widthAtTop) / 0.5 - 1e-9));
        if (guess > lo && guess < hi) {
            probe(guess);
            // Tests the neighbour that would confirm the guess: one step larger if it fitted, one
            // smaller if not. When the guess is exact this closes the gap and the halving below
            // has nothing to do.
            const int next = hi == guess ? guess - 1 : guess + 1;
            if (next > lo && next < hi) probe(next);
        }
    }
    while (hi - lo > 1) probe((lo + hi) / 2);
    // `hi` still past `last` means no step fitted; the floor itself is returned, which may lie
    // between half points.
    return font.withSize(hi <= last ? sizeAt(hi) : minSize);
}

} // namespace

// The search starts from font_, not from an earlier shrunken size, so the text grows back when it
// gets more room.
Font Label::effectiveFont() const {
    if (!shrink_ || text().empty() || bounds().width <= 0) return font_;
    return shrunkToFit(displayedText(), textStyle(font_), bounds().size(), lines_, minScale_);
}

void Label::prepareShrinking() {
    if (!shrink_ || text().empty() || bounds().width <= 0 || !window()) return;
    // The sizes the first drawing will try, loaded on a worker while the screen is built.
    gfx::detail::Digest key;
    // The key covers what shrunkToFit depends on. A new input to the search must be added here
    // too, or a change in it would not be prepared.
    key.add(gfx::detail::textDigest(displayedText(), textStyle(font_), bounds().width, lines_))
        .add(bounds().height)
        .add(minScale_);
    if (key.value() == preparedShrinking_) return;
    // The captures are copies, so the worker does not touch the label. The key is stored just when
    // the work was accepted; otherwise a later call tries again.
    if (gfx::prepareAhead(
            [text = displayedText(), style = textStyle(font_), room = bounds().size(), lines = lines_, scale = minScale_] {
                shrunkToFit(text, style, room, lines, scale);
            }))
        preparedShrinking_ = key.value();
}

void Label::boundsSizeChanged(Size oldSize) {
    View::boundsSizeChanged(oldSize);
    prepareShrinking();
}

// Text and font set before the label had a window were skipped by prepareShrinking, so they are
// prepared now.
void Label::didMoveToWindow() { prepareShrinking(); }

Size Label::sizeThatFits(Size size) const {
    if (text().empty()) return {0, 0};
    double width = lines_ == 1 ? 0 : size.width;
    // The preferred width caps the offered one: with 200 preferred, an offer of 300 wraps at 200,
    // 150 stays 150, and 0 becomes 200.
    if (lines_ != 1 && preferredMaxWidth_ > 0 && (width <= 0 || width > preferredMaxWidth_)) width = preferredMaxWidth_;
    Size s = gfx::measureText(displayedText(), textStyle(font_), width, lines_);
    // Rounded up, since a frame a fraction too narrow could wrap or cut the text it was sized for.
    return {std::ceil(s.width), std::ceil(s.height)};
}

Point Label::textOrigin(Size textSize) const {
    Rect b = bounds();
    // A text taller than the bounds gets a negative offset and spills equally both ways: 26 in 20
    // starts 3 points above.
    return {b.x, b.y + (b.height - textSize.height) / 2};
}

std::unique_ptr<gfx::TextLayout> Label::drawnLayout(Point& origin) const {
    Font f = effectiveFont();
    gfx::TextStyle st = textStyle(f);
    AttributedString t = displayedText();
    // Same rule as lineLimit, but with the font already found, which saves a second shrinking
    // search.
    int limit = lines_ > 0 ? lines_ : st.forText(t).linesFitting(bounds().height);
    auto layout = std::make_unique<gfx::TextLayout>(t, st, bounds().width, limit);
    origin = textOrigin(layout->size());
    return layout;
}

void Label::draw(DrawingContext& ctx, const Rect&) {
    // A label with no room shows nothing (a button's title squeezed out by its picture).
    if (text().empty() || bounds().width <= 0 || bounds().height <= 0) return;
    Point o;
    const auto layout = drawnLayout(o);
    if (shadowColor_ && !shadowColor_->isClear()) {
        Font f = effectiveFont();
        gfx::TextStyle st = textStyle(f);
        AttributedString t = displayedText();
        int limit = lines_ > 0 ? lines_ : st.forText(t).linesFitting(bounds().height);
        // The same lines and faces as the text, in the shadow's colour only.
        gfx::TextStyle ss = st;
        ss.color = *shadowColor_;
        AttributedString shade = t;
        TextAttributes colour;
        colour.color = *shadowColor_;
        // Covers the whole text, so colour ranges of an attributed text do not show in its shadow.
        shade.addAttributes({0, shade.text().size()}, colour);
        gfx::TextLayout(shade, ss, bounds().width, limit).draw(ctx.cairo(), {o.x + shadowOffset_.width, o.y + shadowOffset_.height});
    }
    layout->draw(ctx.cairo(), o);
}

std::string Label::describe() const {
    std::string s = "Label " + quote(text());
    if (!accessibilityLabel().empty() && accessibilityLabel() != text()) s += " label=" + quote(accessibilityLabel());
    return s;
}

SelectableLabel::SelectableLabel() { setUserInteractionEnabled(true); }

// The base constructor stores the text without calling setText, so shown_ has to be filled here.
SelectableLabel::SelectableLabel(const Rect& frame, const std::string& text) : Label(frame, text), shown_(text) {
    setUserInteractionEnabled(true);
}

void SelectableLabel::setText(const std::string& text) {
    Label::setText(text);
    shown_ = text;
    // Collapsed after the text changes, because a range into the old text could reach past the end
    // of the new one.
    select(0, 0);
}

void SelectableLabel::setAttributedText(std::optional<AttributedString> text) {
    Label::setAttributedText(std::move(text));
    // Read back from the label, as the argument has been moved from and may have been empty.
    shown_ = Label::text();
    select(0, 0);
}

// Focus is given up before the key is sent, or the key could come straight back to this label.
// `keep` holds the label alive meanwhile, should either step drop its last owner.
void SelectableLabel::passOn(const std::function<void()>& key) {
    auto keep = weak_from_this().lock();
    resignFirstResponder();
    key();
}

void SelectableLabel::insertText(const std::string& text) {
    passOn([text] {
        MENOLIA_ASSERT_MAIN_THREAD();
        typeOnKeypad(text);
    });
}

// A cut deletes the selection it copied: here there is nothing to delete, and the key the
// screen would take was not pressed.
void SelectableLabel::deleteBackward() {
    if (selectedRange().length == 0) passOn([] {
        MENOLIA_ASSERT_MAIN_THREAD();
        sendKey({Key::BackSpace});
    });
}

void SelectableLabel::deleteForward() {
    if (selectedRange().length == 0) passOn([] {
        MENOLIA_ASSERT_MAIN_THREAD();
        sendKey({Key::Delete});
    });
}

bool SelectableLabel::keyPressed(const KeyStroke& key) {
    if (key.key == Key::BackSpace || key.key == Key::Delete) passOn([key] {
        MENOLIA_ASSERT_MAIN_THREAD();
        sendKey(key);
    });
    else if (!editingKey(key)) return false;
    setNeedsDisplay();
    return true;
}

size_t SelectableLabel::offsetAt(Point p) const {
    if (shown_.empty() || bounds().width <= 0) return 0;
    Point o;
    const auto layout = drawnLayout(o);
    // The layout starts at `o`, not at the bounds' corner, so the point is shifted first; the
    // result is held within shown_, which selection offsets index.
    return std::min(layout->caretNearest({p.x - o.x, p.y - o.y}), shown_.size());
}

void SelectableLabel::didResignFirstResponder() {
    select(0, 0);
    setNeedsDisplay();
}

void SelectableLabel::touchesBegan(const std::vector<Touch>& touches) {
    // An empty text refuses to become first responder, so a press on it ends here.
    if (touches.empty() || (!isFirstResponder() && !becomeFirstResponder())) return;
    pointerPressed(touches.front().locationIn(*this));
    setNeedsDisplay();
}

void SelectableLabel::touchesMoved(const std::vector<Touch>& touches) {
    if (touches.empty() || !isFirstResponder()) return;
    pointerDragged(touches.front().locationIn(*this));
    setNeedsDisplay();
}

void SelectableLabel::draw(DrawingContext& ctx, const Rect& rect) {
    const TextRange sel = selectedRange();
    if (isFirstResponder() && sel.length > 0 && bounds().width > 0) {
        // The selection behind the text, a band on each line it crosses.
        Point o;
        const auto layout = drawnLayout(o);
        std::vector<Rect> bands;
        for (size_t at = sel.location; at < sel.end(); at = nextCharacter(shown_, at)) {
            const Rect r = layout->rectForRange({at, nextCharacter(shown_, at) - at});
            // Characters whose tops differ by under half a point share a line and widen its band:
            // 0 to 8 and 8 to 15 become 0 to 15. Filling them separately would darken overlaps,
            // the colour being translucent.
            if (!bands.empty() && std::abs(bands.back().y - r.y) < 0.5) {
                const double x = std::min(bands.back().x, r.x), right = std::max(bands.back().maxX(), r.maxX());
                bands.back() = {x, bands.back().y, right - x, std::max(bands.back().height, r.height)};
            } else {
                bands.push_back(r);
            }
        }
        ctx.setFillColor(tintColor().withAlpha(0.25));
        for (const Rect& band : bands) ctx.fillRect(band.offset(o.x, o.y));
    }
    Label::draw(ctx, rect);
}

} // namespace ui
