/*
 * Turns ranges of a label's text into links that are drawn, hit-tested and reported. Links added
 * by hand are stored, while detected ones are worked out from the current text on each request.
 * Both meet in allLinks(), which drawing, touch lookup, link listing and the description all go
 * through. Ranges are byte offsets into the text, so setting new text drops the added links, and
 * they must be added after it.
 */
#include "platform/ui/LinkLabel.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ui {

std::vector<TextRange> detectLinks(const std::string& text) {
    std::vector<TextRange> out;
    size_t i = 0;
    auto startsAt = [&](size_t at, const char* p) {
        size_t n = std::char_traits<char>::length(p);
        if (at + n > text.size()) return false;
        for (size_t k = 0; k < n; ++k)
            if (std::tolower(static_cast<unsigned char>(text[at + k])) != p[k]) return false;
        return true;
    };
    while (i < text.size()) {
        bool boundary = i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1])) || text[i - 1] == '(';
        if (boundary && (startsAt(i, "http://") || startsAt(i, "https://") || startsAt(i, "www."))) {
            size_t j = i;
            while (j < text.size() && !std::isspace(static_cast<unsigned char>(text[j])) && text[j] != ')' && text[j] != '"') ++j;
            // A sentence's full stop or comma is not part of the address.
            while (j > i && (text[j - 1] == '.' || text[j - 1] == ',' || text[j - 1] == ';' || text[j - 1] == ':')) --j;
            out.push_back({i, j - i});
            i = j;
            continue;
        }
        ++i;
    }
    return out;
}

LinkLabel::LinkLabel() : LinkLabel(Rect{}) {}

LinkLabel::LinkLabel(const Rect& frame) : Label(frame) {
    setUserInteractionEnabled(true);
    linkAttributes_.color = Color::tint();
    linkAttributes_.underline = true;
}

void LinkLabel::setText(const std::string& text) {
    links_.clear();
    Label::setText(text);
}

void LinkLabel::setAttributedText(std::optional<AttributedString> text) {
    links_.clear();
    Label::setAttributedText(std::move(text));
}

void LinkLabel::addLink(const std::string& url, TextRange range) {
    std::string t = text();
    // The range must lie wholly in the current text, because allLinks() trusts stored ranges
    // without checking them again.
    if (range.length == 0 || range.location >= t.size() || range.end() > t.size()) return;
    links_.push_back({range, url});
}

std::vector<LinkLabel::Link> LinkLabel::allLinks() const {
    std::vector<Link> out = links_;
    if (detects_) {
        std::string t = text();
        for (auto& r : detectLinks(t)) {
            // An added link wins over a detected one that shares even one byte with it. Ranges
            // that only touch, such as bytes 0 to 5 and 5 to 10, both stay.
            bool overlaps = std::any_of(links_.begin(), links_.end(), [&](auto& l) {
                return r.location < l.range.end() && l.range.location < r.end();
            });
            if (!overlaps) {
                std::string url = t.substr(r.location, r.length);
                // Only the target gains the scheme; the range still covers the text as shown.
                if (url.rfind("www.", 0) == 0) url = "http://" + url;
                out.push_back({r, url});
            }
        }
    }
    std::sort(out.begin(), out.end(), [](auto& a, auto& b) { return a.range.location < b.range.location; });
    return out;
}

AttributedString LinkLabel::displayedText() const {
    AttributedString s = Label::displayedText();
    for (auto& l : allLinks()) {
        TextAttributes a = linkAttributes_;
        a.link = l.url;
        s.addAttributes(l.range, a);
    }
    return s;
}

std::optional<LinkLabel::Link> LinkLabel::linkAt(Point p) const {
    auto all = allLinks();
    if (all.empty()) return std::nullopt;
    Font f = effectiveFont();
    // This layout must be built with the same text, style, width and line limit as the one in
    // links(), or taps and reported rectangles would disagree.
    gfx::TextLayout layout(displayedText(), textStyle(f), bounds().width, numberOfLines() > 0 ? numberOfLines() : lineLimit());
    Point o = textOrigin(layout.size());
    // The layout counts from its own corner, so the text's origin within the label is taken off
    // first.
    auto index = layout.indexAt({p.x - o.x, p.y - o.y});
    if (!index) return std::nullopt;
    for (auto& l : all)
        if (l.range.contains(*index)) return l;
    return std::nullopt;
}

std::vector<LinkTarget> LinkLabel::links() const {
    std::vector<LinkTarget> out;
    auto all = allLinks();
    if (all.empty()) return out;
    Font f = effectiveFont();
    gfx::TextLayout layout(displayedText(), textStyle(f), bounds().width, numberOfLines() > 0 ? numberOfLines() : lineLimit());
    Point o = textOrigin(layout.size());
    std::string t = text();
    for (auto& l : all) {
        Rect r = layout.rectForRange(l.range).offset(o.x, o.y);
        out.push_back({t.substr(l.range.location, l.range.length), l.url, r});
    }
    return out;
}

void LinkLabel::touchesEnded(const std::vector<Touch>& touches) {
    if (touches.empty()) return;
    auto link = linkAt(touches.front().locationIn(*this));
    if (!link) return;
    // The link is a local copy, so its address stays valid even if the delegate sets new text
    // during the call.
    if (auto d = delegate_.get()) d->didSelectLinkWithURL(*this, link->url);
}

std::string LinkLabel::describe() const {
    std::string s = Label::describe();
    for (auto& l : allLinks()) s += " link=" + quote(l.url);
    return s;
}

} // namespace ui
