/*
 * Edits and draws one line of UTF-8 text, with the selection kept as byte offsets in the TextInput
 * base. Typing and deletion go through replace(), which asks the delegate, changes the text, moves
 * the caret and then reports the change; setText() and clear() go around it. For drawing,
 * textArea() gives the room, shownLine() the text, font and start, and xAt() turns an offset into
 * an x for the caret and the selection. Code that changes text_ must call select() afterwards,
 * because it clamps to the text as it then stands.
 */
#include "platform/ui/TextField.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"

namespace ui {

std::string dropLastCharacter(const std::string& text) {
    if (text.empty()) return text;
    // Steps back over continuation bytes to the character's lead byte: in "aé" (3 bytes) i goes
    // from 2 to 1, which leaves "a".
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return text.substr(0, i);
}

namespace {

// A secure text as shown: one mark per character, on the screen and in the dump alike.
std::string masked(const std::string& text, const char* mark) {
    std::string shown;
    // Continuation bytes add no mark, so "é" gives one mark although it has two bytes.
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) shown += mark;
    return shown;
}

} // namespace

TextField::TextField() = default;
TextField::TextField(const Rect& frame) : Control(frame) {}

// Neither asks the delegate nor sends EditingChanged, unlike typing. The caret goes to the end of
// the new text.
void TextField::setText(const std::string& text) {
    text_ = text;
    select(text_.size(), text_.size());
    setNeedsDisplay();
}

// The old view leaves the field before the new one takes its place; null just removes it. The mode
// takes effect in layoutSubviews().
void TextField::setLeftView(std::shared_ptr<View> view, TextFieldViewMode mode) {
    if (leftView_) leftView_->removeFromSuperview();
    leftView_ = std::move(view);
    leftMode_ = mode;
    if (leftView_) addSubview(leftView_);
}

void TextField::setRightView(std::shared_ptr<View> view, TextFieldViewMode mode) {
    if (rightView_) rightView_->removeFromSuperview();
    rightView_ = std::move(view);
    rightMode_ = mode;
    if (rightView_) addSubview(rightView_);
}

// Centers the side views vertically and hides them by mode. textArea() gives room only to views
// that aren't hidden, so the width left for the text depends on this having run; that is why both
// responder changes ask for layout.
void TextField::layoutSubviews() {
    auto shown = [&](TextFieldViewMode m) {
        return m == TextFieldViewMode::Always || (m == TextFieldViewMode::WhileEditing && editing_) ||
               (m == TextFieldViewMode::UnlessEditing && !editing_);
    };
    if (leftView_) {
        Size s = leftView_->bounds().size();
        leftView_->setFrame({0, (bounds().height - s.height) / 2, s.width, s.height});
        leftView_->setHidden(!shown(leftMode_));
    }
    if (rightView_) {
        Size s = rightView_->bounds().size();
        rightView_->setFrame({bounds().width - s.width, (bounds().height - s.height) / 2, s.width, s.height});
        rightView_->setHidden(!shown(rightMode_));
    }
}

bool TextField::shouldBecomeFirstResponder() {
    if (auto d = delegate_.get()) return d->shouldBeginEditing(*this);
    return true;
}

bool TextField::canResignFirstResponder() {
    if (auto d = delegate_.get()) return d->shouldEndEditing(*this);
    return true;
}

void TextField::didBecomeFirstResponder() {
    editing_ = true;
    if (clearsOnBegin_) text_.clear();
    // Needed after the clearing too, or the anchor and caret would still point into the old text.
    select(text_.size(), text_.size());
    setNeedsLayout();
    if (auto d = delegate_.get()) d->didBeginEditing(*this);
    sendActions(ControlEvent::EditingDidBegin);
}

void TextField::didResignFirstResponder() {
    editing_ = false;
    setNeedsLayout();
    if (auto d = delegate_.get()) d->didEndEditing(*this);
    sendActions(ControlEvent::EditingDidEnd);
}

void TextField::tapped(Point) {
    if (!editing_) becomeFirstResponder();
}

// A press places the caret only once editing is on; the tap that starts editing leaves it at the
// end, where didBecomeFirstResponder() put it.
void TextField::touchesBegan(const std::vector<Touch>& touches) {
    Control::touchesBegan(touches);
    if (editing_ && !touches.empty()) {
        pointerPressed(touches.front().locationIn(*this));
        setNeedsDisplay();
    }
}

void TextField::touchesMoved(const std::vector<Touch>& touches) {
    Control::touchesMoved(touches);
    if (editing_ && isTracking() && !touches.empty()) {
        pointerDragged(touches.front().locationIn(*this));
        setNeedsDisplay();
    }
}

bool TextField::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate_.get(); d && !d->shouldChangeCharacters(*this, range, replacement)) return false;
    // Clamped after the delegate's answer, since it may have changed the text meanwhile. With
    // "abc", location 5 and length 2 become 3 and 0, an insertion at the end.
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    text_.replace(range.location, range.length, replacement);
    // Must follow the change of text_, as the caret is clamped to the new text: putting 3 bytes at
    // location 1 leaves it at 4.
    caretAfterReplacing(range, replacement.size());
    setNeedsDisplay();
    // An action may drop the last outside reference to the field; this one keeps it alive until
    // the notification, which passes `this`, is posted.
    auto keep = weak_from_this().lock();
    sendActions(ControlEvent::EditingChanged);
    foundation::NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, nullptr,
                                                         static_cast<TextField*>(this));
    return true;
}

void TextField::insertText(const std::string& text) {
    if (!editing_ || text.empty()) return;
    replace(selectedRange(), text);
}

void TextField::deleteBackward() {
    TextRange r = deletionRange(false);
    // The length is 0 with the caret at the start and nothing selected, so the delegate isn't
    // asked about an empty change.
    if (!editing_ || r.length == 0) return;
    replace(r, "");
}

void TextField::deleteForward() {
    TextRange r = deletionRange(true);
    if (!editing_ || r.length == 0) return;
    replace(r, "");
}

void TextField::pressReturn() {
    if (!editing_) return;
    if (auto d = delegate_.get()) d->shouldReturn(*this);
    // Without such an action the field stays first responder, unless the delegate's shouldReturn()
    // resigns it.
    if (hasActions(ControlEvent::EditingDidEndOnExit)) {
        sendActions(ControlEvent::EditingDidEndOnExit);
        resignFirstResponder();
    }
}

// Works outside editing too, and asks shouldClear() rather than shouldChangeCharacters(). It sends
// EditingChanged but posts no notification.
void TextField::clear() {
    if (auto d = delegate_.get(); d && !d->shouldClear(*this)) return;
    text_.clear();
    select(0, 0);
    setNeedsDisplay();
    sendActions(ControlEvent::EditingChanged);
}

std::vector<std::string> TextField::searchableTexts() const {
    auto out = Control::searchableTexts();
    // Takes a secure field's content out of what the base class collected. The placeholder is
    // added afterwards, so it stays even if it equals the text.
    if (secure_ && !text_.empty()) out.erase(std::remove(out.begin(), out.end(), text_), out.end());
    if (!placeholder_.empty()) out.push_back(placeholder_);
    return out;
}

// A bordered field 200 wide with a visible left view of 20 has 27 taken on the left and 7 on the
// right, which leaves 166. The width never goes below 0, however wide the side views are.
Rect TextField::textArea() const {
    Rect b = bounds();
    double inset = border_ == TextBorderStyle::None ? 0 : 7;
    double left = inset + (leftView_ && !leftView_->isHidden() ? leftView_->bounds().width : 0);
    double right = inset + (rightView_ && !rightView_->isHidden() ? rightView_->bounds().width : 0);
    return {b.x + left, b.y, std::max(0.0, b.width - left - right), b.height};
}

std::string TextField::shownText() const {
    return secure_ ? masked(text_, "\u2022") : text_;
}

// Maps a byte offset of text_ to one of the bullets, counting the characters that start before it.
// For "é1", offset 2 is one character in, so it gives the size of one bullet.
size_t TextField::shownOffset(size_t offset) const {
    if (!secure_) return std::min(offset, text_.size());
    size_t characters = 0;
    for (size_t i = 0; i < std::min(offset, text_.size()); ++i)
        if ((static_cast<unsigned char>(text_[i]) & 0xC0) != 0x80) ++characters;
    return characters * std::string("\u2022").size();
}

double TextField::scrollOffset() const {
    // Only text wider than the field moves, and only as far as the caret needs.
    const Rect area = textArea();
    const std::string shown = shownText();
    const double whole = gfx::measureText(shown, font_).width;
    if (!editing_ || shrink_ || whole <= area.width) return 0;
    const double at = gfx::measureText(shown.substr(0, shownOffset(caret())), font_).width;
    // The extra 3 leaves room for the caret, which is 2 wide. With an area of 100, text of 150 and
    // the caret at 120 the text moves 23; with the caret at the end it moves 53, and the caret
    // stands at 97.
    return std::clamp(at - area.width + 3, 0.0, whole - area.width + 3);
}

size_t TextField::offsetAt(Point p) const {
    // The boundary between characters nearest the point.
    const Rect area = textArea();
    const std::string shown = shownText();
    const double whole = gfx::measureText(shown, font_).width;
    double x0 = area.x - scrollOffset();
    if (whole <= area.width && alignment_ == TextAlignment::Center) x0 = area.midX() - whole / 2;
    else if (whole <= area.width && alignment_ == TextAlignment::Right) x0 = area.maxX() - whole;
    size_t best = 0;
    double bestDistance = std::abs(p.x - x0);
    // Measures each boundary in the shown text but returns offsets of text_, so a secure field
    // works as well. Empty text ends the loop at once with 0, and a tie keeps the earlier
    // boundary.
    for (size_t at = nextCharacter(text_, 0); at <= text_.size() && at > 0; at = nextCharacter(text_, at)) {
        const double d = std::abs(p.x - (x0 + gfx::measureText(shown.substr(0, shownOffset(at)), font_).width));
        if (d < bestDistance) {
            best = at;
            bestDistance = d;
        }
        if (at == text_.size()) break;
    }
    return best;
}

TextField::ShownLine TextField::shownLine() const {
    ShownLine line;
    const Rect area = textArea();
    line.text = shownText();
    line.placeholder = line.text.empty();
    if (line.placeholder) line.text = placeholder_;
    line.font = font_;
    if (shrink_ && !line.placeholder) {
        // With no minimum set, the font shrinks to half its size at most: 17 goes down in steps of
        // 0.5 until the text fits or 8.5 is reached.
        double minSize = minFontSize_ > 0 ? minFontSize_ : font_.pointSize() * 0.5;
        while (line.font.pointSize() > minSize && gfx::measureText(line.text, line.font).width > area.width)
            line.font = line.font.withSize(line.font.pointSize() - 0.5);
    }
    line.height = line.font.lineHeight();
    line.top = area.y + (area.height - line.height) / 2;
    // A placeholder counts as zero wide, so in an empty field the caret stands where typed text
    // would begin: at the left, middle or right of the area, by alignment.
    line.whole = line.placeholder ? 0 : gfx::measureText(line.text, line.font).width;
    line.x0 = area.x - scrollOffset();
    if (line.whole <= area.width && alignment_ == TextAlignment::Center) line.x0 = area.midX() - line.whole / 2;
    else if (line.whole <= area.width && alignment_ == TextAlignment::Right) line.x0 = area.maxX() - line.whole;
    return line;
}

double TextField::xAt(const ShownLine& line, size_t offset) const {
    return line.placeholder ? line.x0 : line.x0 + gfx::measureText(line.text.substr(0, shownOffset(offset)), line.font).width;
}

Rect TextField::caretRect() const {
    const ShownLine line = shownLine();
    return {xAt(line, caret()), line.top, 2, line.height};
}

void TextField::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    if (border_ == TextBorderStyle::RoundedRect) {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRoundedRect(b, 5);
        ctx.setStrokeColor(Color::white(0.8));
        ctx.setLineWidth(1);
        // The inset of half the line width keeps the whole stroke within the bounds.
        ctx.strokeRoundedRect(b.inset(0.5, 0.5), 5);
    } else if (border_ == TextBorderStyle::Line || border_ == TextBorderStyle::Bezel) {
        ctx.setStrokeColor(Color::white(0.3));
        ctx.setLineWidth(1);
        ctx.strokeRect(b.inset(0.5, 0.5));
    }
    const Rect area = textArea();
    const ShownLine line = shownLine();
    gfx::TextStyle st;
    st.font = line.font;
    st.color = line.placeholder ? Color::white(0.7) : textColor_;
    st.alignment = alignment_;
    st.lineBreak = LineBreakMode::TruncateTail;
    const double h = line.height;
    const double top = line.top;
    // At rest the text is aligned and truncated within the area; x0 and the scroll offset matter
    // only while editing.
    if (!editing_) {
        ctx.drawText(line.text, {area.x, top, area.width, h}, st, 1);
        return;
    }
    // Being edited: the text where the caret can reach it, the selection behind it, the caret.
    ctx.save();
    // Two units wider on each side, so that a caret at the right edge of right-aligned text isn't
    // cut off.
    ctx.clipToRect({area.x - 2, b.y, area.width + 4, b.height});
    const TextRange sel = selectedRange();
    if (sel.length > 0) {
        ctx.setFillColor(tintColor().withAlpha(0.25));
        ctx.fillRect({xAt(line, sel.location), top, xAt(line, sel.end()) - xAt(line, sel.location), h});
    }
    if (line.placeholder) {
        ctx.drawText(line.text, {area.x, top, area.width, h}, st, 1);
    } else {
        // x0 already holds the alignment and the scrolling; aligning again would part the glyphs
        // from the caret and the selection.
        st.alignment = TextAlignment::Left;
        st.lineBreak = LineBreakMode::Clip;
        ctx.drawText(line.text, {line.x0, top, std::max(line.whole + 1, area.width), h}, st, 1);
    }
    if (sel.length == 0) {
        ctx.setFillColor(tintColor());
        ctx.fillRect(caretRect());
    }
    ctx.restore();
}

std::string TextField::describe() const {
    std::string s = "TextField";
    // The dump shows a secure text as asterisks, so its length in characters can be read but not
    // its content.
    if (!text_.empty()) s += " " + quote(secure_ ? masked(text_, "*") : text_);
    if (!placeholder_.empty()) s += " placeholder=" + quote(placeholder_);
    if (!accessibilityLabel().empty()) s += " label=" + quote(accessibilityLabel());
    if (secure_) s += " secure";
    if (editing_) s += " editing";
    return s + stateSuffix();
}

} // namespace ui
