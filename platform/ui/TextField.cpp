#include "platform/ui/TextField.h"

#include <algorithm>

#include "platform/foundation/NotificationCenter.h"

namespace ui {

std::string dropLastCharacter(const std::string& text) {
    if (text.empty()) return text;
    size_t i = text.size() - 1;
    while (i > 0 && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) --i;
    return text.substr(0, i);
}

namespace {

// A secure text as shown: one mark per character, on the screen and in the dump alike.
std::string masked(const std::string& text, const char* mark) {
    std::string shown;
    for (const char c : text)
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) shown += mark;
    return shown;
}

} // namespace

TextField::TextField() = default;
TextField::TextField(const Rect& frame) : Control(frame) {}

void TextField::setText(const std::string& text) {
    text_ = text;
    setNeedsDisplay();
}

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

void TextField::tapped(Point) { becomeFirstResponder(); }

void TextField::replace(TextRange range, const std::string& replacement) {
    if (auto d = delegate_.get(); d && !d->shouldChangeCharacters(*this, range, replacement)) return;
    range.location = std::min(range.location, text_.size());
    range.length = std::min(range.length, text_.size() - range.location);
    text_.replace(range.location, range.length, replacement);
    setNeedsDisplay();
    sendActions(ControlEvent::EditingChanged);
    foundation::NotificationCenter::defaultCenter().post(TextFieldTextDidChangeNotification, nullptr,
                                                         static_cast<TextField*>(this));
}

void TextField::insertText(const std::string& text) {
    if (!editing_ || text.empty()) return;
    replace({text_.size(), 0}, text);
}

void TextField::deleteBackward() {
    if (!editing_ || text_.empty()) return;
    size_t keep = dropLastCharacter(text_).size();
    replace({keep, text_.size() - keep}, "");
}

void TextField::pressReturn() {
    if (!editing_) return;
    if (auto d = delegate_.get()) d->shouldReturn(*this);
    if (hasActions(ControlEvent::EditingDidEndOnExit)) {
        sendActions(ControlEvent::EditingDidEndOnExit);
        resignFirstResponder();
    }
}

void TextField::clear() {
    if (auto d = delegate_.get(); d && !d->shouldClear(*this)) return;
    text_.clear();
    sendActions(ControlEvent::EditingChanged);
}

std::vector<std::string> TextField::searchableTexts() const {
    auto out = Control::searchableTexts();
    if (secure_ && !text_.empty()) out.erase(std::remove(out.begin(), out.end(), text_), out.end());
    if (!placeholder_.empty()) out.push_back(placeholder_);
    return out;
}

void TextField::draw(DrawingContext& ctx, const Rect&) {
    Rect b = bounds();
    if (border_ == TextBorderStyle::RoundedRect) {
        ctx.setFillColor(Color::whiteColor());
        ctx.fillRoundedRect(b, 5);
        ctx.setStrokeColor(Color::white(0.8));
        ctx.setLineWidth(1);
        ctx.strokeRoundedRect(b.inset(0.5, 0.5), 5);
    } else if (border_ == TextBorderStyle::Line || border_ == TextBorderStyle::Bezel) {
        ctx.setStrokeColor(Color::white(0.3));
        ctx.setLineWidth(1);
        ctx.strokeRect(b.inset(0.5, 0.5));
    }
    double inset = border_ == TextBorderStyle::None ? 0 : 7;
    double left = inset + (leftView_ && !leftView_->isHidden() ? leftView_->bounds().width : 0);
    double right = inset + (rightView_ && !rightView_->isHidden() ? rightView_->bounds().width : 0);
    Rect area{b.x + left, b.y, std::max(0.0, b.width - left - right), b.height};
    std::string shown = text_;
    bool placeholder = shown.empty();
    if (placeholder) shown = placeholder_;
    else if (secure_) shown = masked(text_, "\u2022");
    gfx::TextStyle st;
    st.font = font_;
    if (shrink_ && !placeholder) {
        double minSize = minFontSize_ > 0 ? minFontSize_ : font_.pointSize() * 0.5;
        while (st.font.pointSize() > minSize && gfx::measureText(shown, st.font).width > area.width)
            st.font = st.font.withSize(st.font.pointSize() - 0.5);
    }
    st.color = placeholder ? Color::white(0.7) : textColor_;
    st.alignment = alignment_;
    st.lineBreak = LineBreakMode::TruncateTail;
    double h = st.font.lineHeight();
    ctx.drawText(shown, {area.x, area.y + (area.height - h) / 2, area.width, h}, st, 1);
    if (editing_) {
        double w = placeholder ? 0 : std::min(area.width, gfx::measureText(shown, st.font).width);
        double x = alignment_ == TextAlignment::Center ? area.midX() + w / 2
                   : alignment_ == TextAlignment::Right ? area.maxX() : area.x + w;
        ctx.setFillColor(tintColor());
        ctx.fillRect({x + 1, area.y + (area.height - h) / 2, 2, h});
    }
}

std::string TextField::describe() const {
    std::string s = "TextField";
    if (!text_.empty()) s += " " + quote(secure_ ? masked(text_, "*") : text_);
    if (!placeholder_.empty()) s += " placeholder=" + quote(placeholder_);
    if (!accessibilityLabel().empty()) s += " label=" + quote(accessibilityLabel());
    if (secure_) s += " secure";
    if (editing_) s += " editing";
    return s + stateSuffix();
}

} // namespace ui
