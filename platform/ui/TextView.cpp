#include "platform/ui/TextView.h"

#include <algorithm>
#include <cmath>

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Application.h"

namespace ui {

TextView::TextView() : TextView(Rect{}) {}
TextView::TextView(const Rect& frame) : ScrollView(frame) {
    setBackgroundColor(Color::whiteColor());
    setContentInsetAdjustmentBehavior(ContentInsetAdjustment::Never);
}

void TextView::setText(const std::string& text) {
    text_ = text;
    attributed_.reset();
    updateContentSize();
}

void TextView::setAttributedText(std::optional<AttributedString> text) {
    attributed_ = std::move(text);
    text_ = attributed_ ? attributed_->text() : std::string();
    updateContentSize();
}

void TextView::setFont(const Font& font) {
    font_ = font;
    updateContentSize();
}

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
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.first.location < b.first.location; });
    return out;
}

void TextView::setTextContainerInset(EdgeInsets e) {
    inset_ = e;
    updateContentSize();
}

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

AttributedString TextView::shownText() const {
    AttributedString s = attributed_ ? *attributed_ : AttributedString(text_);
    for (auto& [range, url] : attributedLinks()) {
        TextAttributes a = linkTextAttributes_;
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

void TextView::updateContentSize() {
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    Size s = gfx::measureText(shownText(), style(), w, 0);
    setContentSize({bounds().width, std::ceil(s.height) + inset_.top + inset_.bottom});
    setNeedsDisplay();
}

void TextView::layoutSubviews() {
    ScrollView::layoutSubviews();
    if (contentSize().width != bounds().width) updateContentSize();
}

bool TextView::shouldBecomeFirstResponder() {
    if (auto d = delegate_.get()) return d->shouldBeginEditing(*this);
    return true;
}

bool TextView::canResignFirstResponder() {
    if (auto d = delegate_.get()) return d->shouldEndEditing(*this);
    return true;
}

void TextView::didBecomeFirstResponder() {
    editing_ = true;
    if (auto d = delegate_.get()) d->didBeginEditing(*this);
}

void TextView::didResignFirstResponder() {
    editing_ = false;
    if (auto d = delegate_.get()) d->didEndEditing(*this);
}

void TextView::insertText(const std::string& text) {
    if (!editing_ || text.empty()) return;
    if (auto d = delegate_.get(); d && !d->shouldChangeText(*this, {text_.size(), 0}, text)) return;
    if (attributed_) attributed_->append(text, attributed_->empty() ? TextAttributes{} : attributed_->attributesAt(text_.size() - 1));
    text_ += text;
    updateContentSize();
    if (auto d = delegate_.get()) d->didChange(*this);
    foundation::NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, nullptr, static_cast<TextView*>(this));
}

void TextView::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    size_t keep = dropLastCharacter(text_).size();
    if (auto d = delegate_.get(); d && !d->shouldChangeText(*this, {keep, text_.size() - keep}, "")) return;
    text_.resize(keep);
    if (attributed_) attributed_->truncate(keep);
    updateContentSize();
    if (auto d = delegate_.get()) d->didChange(*this);
    foundation::NotificationCenter::defaultCenter().post(TextViewTextDidChangeNotification, nullptr, static_cast<TextView*>(this));
}

void TextView::touchesEnded(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    Point p = touches.front().locationIn(*this);
    if (!editing_ && selectable_) {
        for (auto& l : links()) {
            if (l.rect.inset(-4, -4).contains(p)) {
                auto d = delegate_.get();
                if (!d || d->shouldInteractWithURL(*this, l.url)) Application::shared().openURL(l.url);
                return;
            }
        }
    }
    if (editable_) becomeFirstResponder();
}

std::vector<LinkTarget> TextView::links() const {
    std::vector<LinkTarget> out;
    const auto attributed = attributedLinks();
    if (!detectsLinks_ && attributed.empty()) return out;
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    gfx::TextLayout layout(shownText(), style(), w, 0);
    for (auto& [r, url] : attributed)
        out.push_back({text_.substr(r.location, r.length), url, layout.rectForRange(r).offset(inset_.left, inset_.top)});
    if (!detectsLinks_) return out;
    for (auto& r : detectLinks(text_)) {
        std::string url = text_.substr(r.location, r.length);
        std::string shown = url;
        if (url.rfind("www.", 0) == 0) url = "http://" + url;
        out.push_back({shown, url, layout.rectForRange(r).offset(inset_.left, inset_.top)});
    }
    return out;
}

void TextView::draw(DrawingContext& ctx, const Rect&) {
    double w = std::max(0.0, bounds().width - inset_.left - inset_.right);
    gfx::TextLayout(shownText(), style(), w, 0).draw(ctx.cairo(), {inset_.left, inset_.top});
}

std::string TextView::describe() const {
    std::string s = "TextView " + quote(text_);
    if (!accessibilityLabel().empty()) s += " label=" + quote(accessibilityLabel());
    if (editable_) s += " editable";
    if (editing_) s += " editing";
    return s;
}

} // namespace ui
