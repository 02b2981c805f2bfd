/*
 * Keeps a text both as plain bytes and, when it has attributes, as an attributed string of the
 * same characters, and lays it out, edits it and draws it. Typing and deleting go through
 * replace(), which asks the delegate, changes both forms, moves the caret, remeasures and then
 * reports the change. Caret places, hits, links and drawing come from a layout built afresh from
 * shownText() and style() at the bounds width less the insets, so they agree on where lines break.
 * Layout coordinates leave out the insets, which are added on the way out and taken off incoming
 * points. followsCaret_ records whether the caret is to be kept in sight when the box changes.
 */
#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace ui {

namespace {

// The lines of a laid-out text as a caret moves by them: each line's caret places, from its
// first character to before its break. A wrapped line ends before its last character (the
// space it broke at), which the caret would otherwise show at the next line's start.
std::vector<TextRange> caretLines(const gfx::TextLayout& layout, const std::string& text) {
    std::vector<TextRange> lines;
    size_t start = 0;
    std::optional<double> top;
    for (size_t at = 0; at < text.size();) {
        const size_t next = nextCharacter(text, at);
        const double y = layout.rectForRange({at, next - at}).y;
        if (!top) {
            top = y;
        } else if (y > *top + 0.5) {
            // With "ab cd" wrapped after its space, the character at 3 lies lower, so the first
            // line is {0, 2} and the next starts at 3. Place 2, before the space, is then the
            // first line's end.
            lines.push_back({start, previousCharacter(text, at) - start});
            start = at;
            top = y;
        }
        if (text[at] == '\n') {
            lines.push_back({start, at - start});
            start = next;
            // The next character sets a fresh top. Compared with the old one it would look like a
            // wrap and add a line ending before its own start.
            top.reset();
        }
        at = next;
    }
    // Added even when empty, so an empty text has one line and a text ending in a break has an
    // empty last one. lineKeyTarget() relies on there being at least one.
    lines.push_back({start, text.size() - start});
    return lines;
}

// The x of the caret at a place, as draw() shows it: before the character there, after the last one.
double caretX(const gfx::TextLayout& layout, const std::string& text, size_t at) {
    if (at < text.size()) return layout.rectForRange({at, nextCharacter(text, at) - at}).x;
    // After a final break the caret stands on a new line that has no character to measure.
    if (text.empty() || text.back() == '\n') return 0;
    const size_t last = previousCharacter(text, text.size());
    return layout.rectForRange({last, text.size() - last}).maxX();
}

} // namespace

TextView::TextView() : TextView(Rect{}) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::whiteColor());
    setContentInsetAdjustmentBehavior(ContentInsetAdjustment::Never);
    setAcceptsLineBreaks(true);
}

// Puts the caret at the end and drops any attributes. Unlike replace(), it neither asks nor tells
// the delegate and posts no notification.
void TextView::setText(const std::string& text) {
    text_ = text;
    select(text_.size(), text_.size());
    attributed_.reset();
    updateContentSize();
    revealCaret();
}

// Passing nullopt empties the text as well, since the plain text is taken from the attributed one.
void TextView::setAttributedText(std::optional<AttributedString> text) {
    attributed_ = std::move(text);
    text_ = attributed_ ? attributed_->text() : std::string();
    select(text_.size(), text_.size());
    updateContentSize();
    revealCaret();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    updateContentSize();
}

// Ending the edit goes through resignFirstResponder(), so the delegate is asked first.
void TextView::setEditable(bool on) {
    editable_ = on;
    if (!on && isFirstResponder()) resignFirstResponder();
}

void TextView::setLinkTextAttributes(const TextAttributes& a) {
    linkTextAttributes_ = a;
    setNeedsDisplay();
}

std::vector<std::pair<TextRange, std::string>> TextView::attributedLinks() const {
    std::vector<std::pair<TextRange, std::string>> out;
    if (!attributed_) return out;
    for (const auto& run : attributed_->runs())
        if (!run.attributes.link.empty()) out.emplace_back(run.range, run.attributes.link);
    // The runs are sorted here so that callers get text order whatever order runs() gives.
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first.location < b.first.location; });
    return out;
}

void TextView::setTextContainerInset(EdgeInsets e) {
    inset_ = e;
    updateContentSize();
}

// One object serves both roles: the scroll view gets the same delegate under its base type, so
// scrolling is reported to it too.
void TextView::setDelegate(Weak<TextViewDelegate> d) {
    delegate_ = d;
    ScrollView::setDelegate(Weak<ScrollViewDelegate>(d.get()));
}

gfx::TextStyle TextView::style() const {
    gfx::TextStyle s;
    s.font = font_;
    s.color = textColor_;
    s.alignment = alignment_;
    return s;
}

// Adds link looks to a copy and leaves the characters alone, so offsets into text_ hold in any
// layout made from the result.
AttributedString TextView::shownText() const {
    AttributedString s = attributed_ ? *attributed_ : AttributedString(text_);
    for (auto& [range, url] : attributedLinks()) {
        TextAttributes a = linkTextAttributes_;
        // The look is shared by the links, so the run's own address has to be put into the copy.
        a.link = url;
        s.addAttributes(range, a);
    }
    if (detectsLinks_) {
        for (auto& r : detectLinks(text_)) {
            TextAttributes a;
            a.color = tintColor();
            a.underline = true;
            a.link = text_.substr(r.location, r.length);
            s.addAttributes(r, a);
        }
    }
    return s;
}

// With side insets of 5, bounds 200 wide lay the text out at 190; a measured height of 40.2 with 8
// above and below gives a content height of 57. Must run after a change to the text, font, insets
// or width.
void TextView::updateContentSize() {
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    Size s = gfx::measureText(shownText(), style(), w, 0);
    setContentSize({bounds().width, std::ceil(s.height) + inset_.top + inset_.bottom});
    setNeedsDisplay();
}

void TextView::layoutSubviews() {
    // Where the scroll view settles as its limits change is not the person's choice.
    const bool follows = followsCaret_;
    ScrollView::layoutSubviews();
    // Scrolling inside the base call reaches contentOffsetChanged(), which clears the flag.
    followsCaret_ = follows;
    // The content is as wide as the bounds were when last measured, so a difference means the
    // lines must be wrapped again. Measuring makes the two equal, so a later pass skips this.
    if (contentSize().width != bounds().width) updateContentSize();
    // A box made smaller, or the keyboard come over it, hides the caret a moment ago in sight.
    if (followsCaret_) revealCaret(false);
}

void TextView::revealCaret(bool around) {
    if (!editing_) return;
    const Rect caret = caretRect();
    // With as much of the text's margins as there is room for.
    bringIntoSight(caret, inset_);
    // Set after scrolling, because the scroll itself may clear it through contentOffsetChanged().
    followsCaret_ = true;
    // Layout passes false here, so a mere change of the box does not move the views around it.
    if (!around) return;
    // A box that grows with its text (a note in a table row) shows its caret in the scroll
    // views it lies in.
    for (View* v = superview(); v; v = v->superview())
        v->bringIntoSight(convert(caret, v), inset_);
}

bool TextView::shouldBecomeFirstResponder() {
    if (auto d = delegate_.get()) return d->shouldBeginEditing(*this);
    return true;
}

bool TextView::canResignFirstResponder() {
    if (auto d = delegate_.get()) return d->shouldEndEditing(*this);
    return true;
}

// editing_ has to be set first, as revealCaret() does nothing without it. The caret goes to the
// end, wherever the tap that began the edit was.
void TextView::didBecomeFirstResponder() {
    editing_ = true;
    select(text_.size(), text_.size());
    revealCaret();
    if (auto d = delegate_.get()) d->didBeginEditing(*this);
}

// The state is cleared before the delegate hears of it, so isEditing() is already false in its
// callback.
void TextView::didResignFirstResponder() {
    editing_ = false;
    followsCaret_ = false;
    if (auto d = delegate_.get()) d->didEndEditing(*this);
}

void TextView::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate_.get(); d && !d->shouldChangeText(*this, range, replacement)) return;
    // The delegate saw the range as given; from here it is cut to the text. In 5 bytes, {3, 10}
    // becomes {3, 2} and {9, 2} becomes {5, 0}.
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    if (attributed_) {
        // The typed text takes the attributes of the character before it; the rest keeps its own.
        AttributedString before = *attributed_;
        // The new string is built in three parts: the old one cut at the range, the typed text,
        // then the rest put back stretch by stretch.
        AttributedString after = before;
        after.truncate(range.location);
        // At the very start there is no character before, so the first one's attributes are used;
        // an empty text has none to give.
        const TextAttributes typed = attributed_->empty() ? TextAttributes{}
                                     : before.attributesAt(range.location > 0 ? range.location - 1 : 0);
        after.append(replacement, typed);
        // Each step runs to the nearest start or end of a run, so attributes are constant within
        // it. In 10 bytes with a run over 2 to 7, a rest from 4 is added as 4 to 7, then 7 to 10.
        for (size_t at = range.end(); at < text_.size();) {
            size_t next = text_.size();
            for (const auto& run : before.runs()) {
                if (run.range.location > at) next = std::min(next, run.range.location);
                if (run.range.end() > at) next = std::min(next, run.range.end());
            }
            after.append(text_.substr(at, next - at), before.attributesAt(at));
            at = next;
        }
        attributed_ = std::move(after);
    }
    // Only now, since the loop above still reads the old text.
    text_.replace(range.location, range.length, replacement);
    caretAfterReplacing(range, replacement.size());
    updateContentSize();
    if (auto d = delegate_.get()) d->didChange(*this);
    foundation::NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, nullptr, static_cast<TextView*>(this));
    // After the delegate, which may have fitted the box to the text.
    revealCaret();
}

void TextView::insertText(const std::string& text) {
    // Text is ignored unless the view is being edited. With nothing selected the range is empty
    // and the text goes in at the caret.
    if (!editing_ || text.empty()) return;
    replace(selectedRange(), text);
}

void TextView::deleteBackward() {
    TextRange r = deletionRange(false);
    if (!editing_ || r.length == 0) return;
    replace(r, "");
}

void TextView::deleteForward() {
    TextRange r = deletionRange(true);
    if (!editing_ || r.length == 0) return;
    replace(r, "");
}

// Line keys need the layout and are tried first; the rest go to editingKey(). False means the key
// was not used here.
bool TextView::keyPressed(const KeyStroke& key) {
    if (!editing_) return false;
    const std::optional<size_t> to = lineKeyTarget(key);
    if (!to) {
        if (!editingKey(key)) return false;
        setNeedsDisplay();
    } else {
        // Extending keeps the anchor and moves the other end; otherwise both ends meet at the
        // target.
        select(key.extend ? anchor() : *to, *to);
        setNeedsDisplay();
    }
    revealCaret();
    return true;
}

std::optional<size_t> TextView::lineKeyTarget(const KeyStroke& key) {
    const bool vertical = key.key == Key::Up || key.key == Key::Down;
    // Home and End with the word modifier are not line keys, so they fall through to editingKey().
    if (!vertical && ((key.key != Key::Home && key.key != Key::End) || key.word)) return std::nullopt;
    const double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    gfx::TextLayout layout(shownText(), style(), w, 0);
    const auto lines = caretLines(layout, text_);
    // A caret exactly at a line's end still belongs to that line; one past it belongs to a later
    // one.
    size_t line = 0;
    while (line + 1 < lines.size() && caret() > lines[line].end()) ++line;
    if (!vertical) return key.key == Key::Home ? lines[line].location : lines[line].end();
    // The kept column counts only while the caret is where the last Up or Down left it. From x 80,
    // a short line ending at 30 puts the caret at 30, yet the next Up aims for 80 again.
    const double x = lineColumn_ && lineColumn_->first == caret() ? lineColumn_->second : caretX(layout, text_, caret());
    const bool up = key.key == Key::Up;
    // Up on the first line goes to the start of the text, Down on the last to its end.
    size_t to = up ? 0 : text_.size();
    if (up ? line > 0 : line + 1 < lines.size()) {
        // The place on the next line whose x is nearest the column.
        const TextRange target = lines[up ? line - 1 : line + 1];
        to = target.location;
        for (size_t at = target.location; at <= target.end(); at = nextCharacter(text_, at)) {
            if (std::abs(caretX(layout, text_, at) - x) < std::abs(caretX(layout, text_, to) - x)) to = at;
            // The end of the text is a caret place too, but there is no character to step over
            // from it.
            if (at >= text_.size()) break;
        }
    }
    lineColumn_ = std::pair{to, x};
    return to;
}

size_t TextView::offsetAt(Point p) const {
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    gfx::TextLayout layout(shownText(), style(), w, 0);
    const Point at{p.x - inset_.left, p.y - inset_.top};
    auto index = layout.indexAt(at);
    // Where the layout finds no character, a point above the text means its start and any other
    // its end.
    if (!index) return at.y < 0 ? 0 : text_.size();
    // Past the middle of the character: after it.
    const size_t next = nextCharacter(text_, *index);
    const Rect r = layout.rectForRange({*index, next - *index});
    // For a character from x 10 to 20, a point at 16 gives the place after it and 14 the place
    // before. A line break keeps the place before, as the one after is on the next line.
    return at.x > r.midX() && text_[*index] != '\n' ? next : *index;
}

void TextView::touchesBegan(const std::vector<Touch>& touches) {
    // Decided once for the whole touch: one that begins before editing stays a tap and does not
    // select.
    selecting_ = editing_ && !touches.empty();
    if (selecting_) {
        pointerPressed(touches.front().locationIn(*this));
        setNeedsDisplay();
        revealCaret();
    }
}

void TextView::touchesMoved(const std::vector<Touch>& touches) {
    if (!selecting_ || touches.empty()) return;
    pointerDragged(touches.front().locationIn(*this));
    setNeedsDisplay();
    revealCaret();
}

void TextView::touchesEnded(const std::vector<Touch>& touches) {
    // A touch that selected ends here, so it neither opens a link nor asks for focus again.
    if (std::exchange(selecting_, false)) return;
    if (touches.empty()) return;
    Point p = touches.front().locationIn(*this);
    if (!editing_ && selectable_) {
        for (auto& l : links()) {
            if (l.rect.inset(-4, -4).contains(p)) {
                auto d = delegate_.get();
                if (!d || d->shouldInteractWithURL(*this, l.url)) Application::shared().openURL(l.url);
                // Returns even if the delegate declined, so a tap on a link does not start
                // editing.
                return;
            }
        }
    }
    if (editable_) becomeFirstResponder();
}

std::vector<LinkTarget> TextView::links() const {
    std::vector<LinkTarget> out;
    const auto attributed = attributedLinks();
    // Avoids building a layout when there can be no links.
    if (!detectsLinks_ && attributed.empty()) return out;
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    gfx::TextLayout layout(shownText(), style(), w, 0);
    for (auto& [r, url] : attributed)
        out.push_back({text_.substr(r.location, r.length), url, layout.rectForRange(r).offset(inset_.left, inset_.top)});
    if (!detectsLinks_) return out;
    for (auto& r : detectLinks(text_)) {
        std::string url = text_.substr(r.location, r.length);
        std::string shown = url;
        // The address gets a scheme so that it can be opened, while the shown text stays as
        // written.
        if (url.rfind("www.", 0) == 0) url = "http://" + url;
        out.push_back({shown, url, layout.rectForRange(r).offset(inset_.left, inset_.top)});
    }
    return out;
}

Rect TextView::caretRectIn(const gfx::TextLayout& layout) const {
    Rect at;
    const double lineHeight = font_.lineHeight();
    if (caret() < text_.size()) {
        at = layout.rectForRange({caret(), nextCharacter(text_, caret()) - caret()});
        at.width = 0;
    } else if (!text_.empty() && text_.back() != '\n') {
        const size_t last = previousCharacter(text_, text_.size());
        at = layout.rectForRange({last, text_.size() - last});
        at.x = at.maxX();
        at.width = 0;
    } else {
        // Empty text, or the line after a final break: in a layout 60 high with lines of 20, the
        // caret after the break is at y 40.
        at = {0, layout.size().height - (text_.empty() ? 0 : lineHeight), 0, lineHeight};
    }
    return {inset_.left + at.x, inset_.top + at.y, 2, std::max(at.height, lineHeight)};
}

// For callers without a layout at hand; draw() passes its own to caretRectIn() and saves building
// a second.
Rect TextView::caretRect() const {
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    return caretRectIn(gfx::TextLayout(shownText(), style(), w, 0));
}

void TextView::draw(DrawingContext& ctx, const Rect&) {
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    gfx::TextLayout layout(shownText(), style(), w, 0);
    if (editing_) {
        // The selection behind the text, or the caret before the character it stands at.
        const TextRange sel = selectedRange();
        if (sel.length > 0) {
            ctx.setFillColor(tintColor().withAlpha(0.25));
            ctx.fillRect(layout.rectForRange(sel).offset(inset_.left, inset_.top));
        } else {
            ctx.setFillColor(tintColor());
            ctx.fillRect(caretRectIn(layout));
        }
    }
    layout.draw(ctx.cairo(), {inset_.left, inset_.top});
}

std::string TextView::describe() const {
    std::string s = "TextView " + quote(text_);
    if (!accessibilityLabel().empty()) s += " label=" + quote(accessibilityLabel());
    if (editable_) s += " editable";
    if (editing_) s += " editing";
    return s;
}

} // namespace ui
