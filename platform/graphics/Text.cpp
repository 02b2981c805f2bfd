/*
 * Keeps text with attributes on byte ranges, and lays it out, measures it and draws it with Pango.
 * Building a layout settles the style, turns the runs into Pango attributes and leaves one
 * PangoLayout that the later queries and the drawing share. Callers count in bytes of their own
 * text while Pango counts in bytes of the text laid out, so places pass through Impl's shown on
 * the way in and own on the way out. The font system lock is held wherever that layout is built,
 * asked, drawn or released.
 */
#include "platform/graphics/Text.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/foundation/Utf8.h"
#include "platform/graphics/FrameTrace.h"
#include "platform/graphics/PangoSupport.h"

namespace gfx {

// What `over` sets wins, even a false that switches an underline off. An empty link counts as not
// set, so merging cannot remove one, and a paragraph style is replaced as a whole, not field by
// field.
TextAttributes TextAttributes::merged(const TextAttributes& over) const {
    TextAttributes r = *this;
    if (over.font) r.font = over.font;
    if (over.color) r.color = over.color;
    if (over.backgroundColor) r.backgroundColor = over.backgroundColor;
    if (over.underline) r.underline = over.underline;
    if (over.strikethrough) r.strikethrough = over.strikethrough;
    if (over.keptWhole) r.keptWhole = over.keptWhole;
    if (!over.link.empty()) r.link = over.link;
    if (over.paragraphStyle) r.paragraphStyle = over.paragraphStyle;
    return r;
}

AttributedString::AttributedString(std::string text, const TextAttributes& attributes) : text_(std::move(text)) {
    if (!(attributes == TextAttributes{})) addAttributes({0, text_.size()}, attributes);
}

// Keeps each stored run non-empty and inside the text: {3, 10} on five bytes becomes {3, 2}. The
// first check also keeps the subtraction from wrapping below zero.
void AttributedString::addAttributes(TextRange range, const TextAttributes& attributes) {
    if (range.location >= text_.size()) return;
    range.length = std::min(range.length, text_.size() - range.location);
    if (range.length == 0) return;
    runs_.push_back({range, attributes});
}

void AttributedString::append(const std::string& text, const TextAttributes& attributes) {
    size_t start = text_.size();
    text_ += text;
    if (!(attributes == TextAttributes{})) addAttributes({start, text.size()}, attributes);
}

// `length` is in bytes. Cut to 4, a run {2, 5} becomes {2, 2}, and one that starts at 4 is dropped
// because nothing of it would be left.
void AttributedString::truncate(size_t length) {
    if (length >= text_.size()) return;
    text_.resize(length);
    std::vector<AttributedRun> kept;
    for (auto run : runs_) {
        if (run.range.location >= length) continue;
        run.range.length = std::min(run.range.length, length - run.range.location);
        kept.push_back(run);
    }
    runs_ = std::move(kept);
}

// Runs are merged in the order they were added, so a later one wins where two overlap. An index
// past the end lies in no run and gives plain attributes.
TextAttributes AttributedString::attributesAt(size_t index) const {
    TextAttributes r;
    for (const auto& run : runs_)
        if (run.range.contains(index)) r = r.merged(run.attributes);
    return r;
}

std::optional<TextRange> AttributedString::find(const std::string& needle, size_t from) const {
    // std::string would find an empty needle at once, giving a range of no length.
    if (needle.empty()) return std::nullopt;
    size_t at = text_.find(needle, from);
    if (at == std::string::npos) return std::nullopt;
    return TextRange{at, needle.size()};
}

// The style at the first byte stands for the whole text; one that starts further on has no effect
// here.
std::optional<ParagraphStyle> AttributedString::paragraphStyle() const {
    if (text_.empty()) return std::nullopt;
    return attributesAt(0).paragraphStyle;
}

// Alignment and line breaking replace the base only where the paragraph sets them. Spacing and
// height multiple are taken over in any case, so a paragraph style made just for its alignment
// also resets those two to its own values.
TextStyle TextStyle::forText(const AttributedString& text) const {
    TextStyle s = *this;
    if (auto p = text.paragraphStyle()) {
        if (p->alignment) s.alignment = *p->alignment;
        if (p->lineBreak) s.lineBreak = *p->lineBreak;
        s.lineSpacing = p->lineSpacing;
        s.lineHeightMultiple = p->lineHeightMultiple;
    }
    return s;
}

double TextStyle::linePitch() const {
    // A multiple of zero or less means the font's own line height.
    double height = font.lineHeight() * (lineHeightMultiple > 0 ? lineHeightMultiple : 1);
    return height + std::max(0.0, lineSpacing);
}

int TextStyle::linesFitting(double height) const {
    // n lines need n pitches less the spacing after the last one.
    double pitch = linePitch();
    if (pitch <= 0) return 1;
    double spacing = std::max(0.0, lineSpacing);
    return std::max(1, static_cast<int>(std::floor((height + spacing + 0.001) / pitch)));
}

// Runs are compared one by one as stored, so texts that look the same but were built from
// different runs are not equal.
bool AttributedString::operator==(const AttributedString& o) const {
    if (text_ != o.text_ || runs_.size() != o.runs_.size()) return false;
    for (size_t i = 0; i < runs_.size(); ++i)
        if (!(runs_[i].range == o.runs_[i].range) || !(runs_[i].attributes == o.runs_[i].attributes)) return false;
    return true;
}

// What a layout keeps between calls. The context and the layout are owned here and released in
// ~TextLayout, which takes the lock to do so.
struct TextLayout::Impl {
    PangoContext* context = nullptr;
    PangoLayout* layout = nullptr;
    // The colour of text whose runs name none; draw sets it as the cairo source.
    Color color;
    bool empty = false;
    std::uint64_t digest = 0;
    // Where each byte of a text that is not UTF-8 lies in the text laid out, its repair (a
    // stray byte is the three of U+FFFD), one entry a byte and one for the end; empty when the
    // text is laid out as it is.
    std::vector<size_t> shownAt;
    // For a benchmark's recorder.
    std::string text;
    Font font;
    double width = 0;
    int maxLines = 0;

    // A place past the end is held to the last entry, the end of the repaired text. For "a", a
    // stray byte and "b" the table is 0, 1, 4, 5, so the range {1, 1} becomes {1, 3}.
    size_t shown(size_t at) const { return shownAt.empty() ? at : shownAt[std::min(at, shownAt.size() - 1)]; }
    TextRange shown(TextRange range) const {
        const size_t start = shown(range.location);
        return {start, shown(range.end()) - start};
    }
    // The byte whose repair holds `index` of the text laid out.
    size_t own(size_t index) const {
        if (shownAt.empty()) return index;
        // The last entry not above `index`: with 0, 1, 4, 5 the indices 1, 2 and 3 all give byte
        // 1. The first entry is 0, so the subtraction cannot go below zero.
        return static_cast<size_t>(std::upper_bound(shownAt.begin(), shownAt.end(), index) - shownAt.begin()) - 1;
    }
};

namespace detail {

namespace {
void addFont(Digest& d, const Font& f) { d.add(f.name()).add(f.pointSize()); }
// The presence goes in before the value, so that an unset field and one set to zero feed the
// digest differently.
template <class T>
void addOptional(Digest& d, const std::optional<T>& v) {
    d.add(std::uint64_t{v.has_value()});
    if (v) d.add(static_cast<std::uint64_t>(*v));
}
} // namespace

// Covers the text, the base style, the limits and each run with its attributes. A new field that
// changes how text looks has to be added here as well, or texts that differ in it alone would
// share a digest.
std::uint64_t textDigest(const AttributedString& text, const TextStyle& style, double width, int maxLines) {
    Digest d;
    d.add(text.text());
    addFont(d, style.font);
    d.add(style.color)
        .add(static_cast<std::uint64_t>(style.alignment))
        .add(static_cast<std::uint64_t>(style.lineBreak))
        .add(style.lineSpacing)
        .add(style.lineHeightMultiple)
        .add(width)
        .add(static_cast<std::uint64_t>(maxLines));
    d.add(static_cast<std::uint64_t>(text.runs().size()));
    for (const auto& run : text.runs()) {
        const TextAttributes& a = run.attributes;
        d.add(static_cast<std::uint64_t>(run.range.location)).add(static_cast<std::uint64_t>(run.range.length));
        d.add(std::uint64_t{a.font.has_value()});
        if (a.font) addFont(d, *a.font);
        // An unset colour is fed as clear; the flag before it tells it from a colour that was set
        // to clear.
        d.add(std::uint64_t{a.color.has_value()}).add(a.color.value_or(Color::clear()));
        d.add(std::uint64_t{a.backgroundColor.has_value()}).add(a.backgroundColor.value_or(Color::clear()));
        addOptional(d, a.underline);
        addOptional(d, a.strikethrough);
        addOptional(d, a.keptWhole);
        d.add(a.link);
        d.add(std::uint64_t{a.paragraphStyle.has_value()});
        if (a.paragraphStyle) {
            addOptional(d, a.paragraphStyle->alignment);
            addOptional(d, a.paragraphStyle->lineBreak);
            d.add(a.paragraphStyle->lineSpacing).add(a.paragraphStyle->lineHeightMultiple);
        }
    }
    return d.value();
}

} // namespace detail

namespace {

guint16 channel(double v) { return static_cast<guint16>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); }

// The list takes over the attribute, so callers must not free it. `range` has to be in bytes of
// the text laid out.
void insert(PangoAttrList* list, PangoAttribute* attr, const TextRange& range) {
    attr->start_index = static_cast<guint>(range.location);
    attr->end_index = static_cast<guint>(range.end());
    pango_attr_list_insert(list, attr);
}

} // namespace

// The order matters: the text and the base font go in first, then the width and the attributes,
// and the stretches to keep whole come last because they are measured with all the rest in place.
TextLayout::TextLayout(const AttributedString& text, const TextStyle& baseStyle, double width, int maxLines)
    : impl_(std::make_unique<Impl>()) {
    impl_->digest = detail::textDigest(text, baseStyle, width, maxLines);
    // The text stack takes UTF-8 alone: a text from elsewhere is shown as the one repair
    // writes it, its attributes and places kept on its own bytes.
    const std::string& bytes = text.text();
    std::string repaired;
    if (!foundation::isUtf8(bytes)) {
        repaired = foundation::utf8AsShown(bytes);
        impl_->shownAt.reserve(bytes.size() + 1);
        size_t shown = 0;
        for (size_t at = 0; at < bytes.size();) {
            const size_t length = foundation::utf8SequenceAt(bytes, at);
            // Each byte of a valid sequence gets its own entry. A stray byte, for which the length
            // is 0, gets one entry while `shown` moves on by three.
            for (size_t k = 0; k < std::max<size_t>(length, 1); ++k) impl_->shownAt.push_back(shown + k);
            shown += length ? length : 3; // U+FFFD
            at += length ? length : 1;
        }
        // The entry for the end, needed to translate a range that reaches the last byte.
        impl_->shownAt.push_back(shown);
    }
    const std::string& laidOut = impl_->shownAt.empty() ? bytes : repaired;
    // Copied only while draws are recorded; otherwise these fields keep their defaults.
    if (detail::recordingDraws()) {
        impl_->text = laidOut;
        impl_->font = baseStyle.font;
        impl_->width = width;
        impl_->maxLines = maxLines;
    }
    const TextStyle style = baseStyle.forText(text);
    // Taken after the repair, which needs no fonts, and held to the end of the constructor.
    detail::FontSystemLock lock(detail::fontSystemLock());
    impl_->context = detail::newContext();
    impl_->layout = pango_layout_new(impl_->context);
    impl_->color = style.color;
    impl_->empty = text.empty();
    PangoLayout* layout = impl_->layout;
    pango_layout_set_text(layout, laidOut.c_str(), static_cast<int>(laidOut.size()));
    PangoFontDescription* desc = detail::newDescription(style.font);
    pango_layout_set_font_description(layout, desc);
    pango_font_description_free(desc);

    // Pango measures in units of 1/PANGO_SCALE of a point, and a width of -1 means lines are not
    // wrapped. PANGO_WRAP_WORD_CHAR breaks inside a word only when the word does not fit a line by
    // itself.
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, style.lineBreak == LineBreakMode::CharWrap ? PANGO_WRAP_CHAR : PANGO_WRAP_WORD_CHAR);
    } else {
        pango_layout_set_width(layout, -1);
    }
    if (maxLines > 0 && width > 0) {
        // A negative height is a number of lines to Pango, counted for each paragraph, rather than
        // a measure.
        pango_layout_set_height(layout, -maxLines);
        PangoEllipsizeMode mode = PANGO_ELLIPSIZE_END;
        if (style.lineBreak == LineBreakMode::TruncateHead) mode = PANGO_ELLIPSIZE_START;
        if (style.lineBreak == LineBreakMode::TruncateMiddle) mode = PANGO_ELLIPSIZE_MIDDLE;
        if (style.lineBreak == LineBreakMode::Clip) mode = PANGO_ELLIPSIZE_NONE;
        pango_layout_set_ellipsize(layout, mode);
    }
    switch (style.alignment) {
    case TextAlignment::Center: pango_layout_set_alignment(layout, PANGO_ALIGN_CENTER); break;
    case TextAlignment::Right: pango_layout_set_alignment(layout, PANGO_ALIGN_RIGHT); break;
    // Justifying is a switch apart from the alignment in Pango, so the alignment stays at its
    // default.
    case TextAlignment::Justified: pango_layout_set_justify(layout, TRUE); break;
    default: pango_layout_set_alignment(layout, PANGO_ALIGN_LEFT); break;
    }

    // Pango puts the spacing between lines and not after the last, which is what linesFitting
    // reckons with.
    if (style.lineSpacing > 0) pango_layout_set_spacing(layout, static_cast<int>(std::lround(style.lineSpacing * PANGO_SCALE)));
    PangoAttrList* list = pango_attr_list_new();
    std::vector<TextRange> keptWhole;
    // Taller lines share their extra height above and below the text.
    if (style.lineHeightMultiple > 0 && style.lineHeightMultiple != 1)
        insert(list, pango_attr_line_height_new(style.lineHeightMultiple), {0, laidOut.size()});
    for (const auto& run : text.runs()) {
        const auto& a = run.attributes;
        // The run counts bytes of the caller's text; from here on the place in the laid out text
        // is needed.
        const TextRange range = impl_->shown(run.range);
        if (a.font) {
            PangoFontDescription* d = detail::newDescription(*a.font);
            // The attribute makes its own copy of the description, so ours is freed straight away.
            insert(list, pango_attr_font_desc_new(d), range);
            pango_font_description_free(d);
        }
        if (a.color) {
            insert(list, pango_attr_foreground_new(channel(a.color->red), channel(a.color->green), channel(a.color->blue)), range);
            // Pango's foreground colour carries no alpha; that is an attribute of its own.
            if (a.color->alpha < 1) insert(list, pango_attr_foreground_alpha_new(channel(a.color->alpha)), range);
        }
        if (a.backgroundColor)
            insert(list, pango_attr_background_new(channel(a.backgroundColor->red), channel(a.backgroundColor->green),
                                                   channel(a.backgroundColor->blue)), range);
        // A false is written out as no underline instead of being left out, so that it can undo
        // one set by another run.
        if (a.underline)
            insert(list, pango_attr_underline_new(*a.underline ? PANGO_UNDERLINE_SINGLE : PANGO_UNDERLINE_NONE), range);
        if (a.strikethrough) insert(list, pango_attr_strikethrough_new(*a.strikethrough), range);
        // Put aside for now: how wide the stretch is depends on fonts that other runs may still
        // set.
        if (a.keptWhole.value_or(false) && range.length > 0) keptWhole.push_back(range);
    }
    pango_layout_set_attributes(layout, list);
    if (!keptWhole.empty() && width > 0) {
        // Measured on one line: a stretch wider than a line still breaks inside itself, rather
        // than run past the lines.
        pango_layout_set_width(layout, -1);
        // The same conversion as for the width above, so a stretch is tested against the very
        // width its line will have.
        const int limit = static_cast<int>(width * PANGO_SCALE);
        // A new list: the layout does not see changes to the one it holds.
        PangoAttrList* kept = pango_attr_list_copy(list);
        for (const TextRange& range : keptWhole) {
            PangoRectangle first{}, last{};
            pango_layout_index_to_pos(layout, static_cast<int>(range.location), &first);
            const char* chars = laidOut.c_str();
            // The end of the range lies after its last character, so this steps back to where that
            // character starts.
            const char* lastChar = g_utf8_find_prev_char(chars, chars + range.end());
            pango_layout_index_to_pos(layout, static_cast<int>(lastChar ? lastChar - chars : range.location), &last);
            const int left = std::min(first.x, last.x), right = std::max(first.x + first.width, last.x + last.width);
            // Differing y means the stretch holds a line break of its own and cannot stay on one
            // line. At a width of 100 points a stretch of 80 is kept whole and one of 120 may
            // still break.
            if (first.y == last.y && right - left <= limit) insert(kept, pango_attr_allow_breaks_new(FALSE), range);
        }
        // The measuring took the width away, so it has to come back before the layout is used.
        pango_layout_set_width(layout, limit);
        pango_layout_set_attributes(layout, kept);
        pango_attr_list_unref(kept);
    }
    // The layout holds its own reference to the list it was given.
    pango_attr_list_unref(list);
}

TextLayout::~TextLayout() {
    detail::FontSystemLock lock(detail::fontSystemLock());
    if (impl_->layout) g_object_unref(impl_->layout);
    if (impl_->context) g_object_unref(impl_->context);
}

Size TextLayout::size() const {
    // Pango gives an empty layout the height of one line; here no text takes no room.
    if (impl_->empty) return {0, 0};
    detail::FontSystemLock lock(detail::fontSystemLock());
    PangoRectangle logical;
    // The logical box, which counts full line heights and advances, not just the inked part.
    pango_layout_get_extents(impl_->layout, nullptr, &logical);
    return {logical.width / double(PANGO_SCALE), logical.height / double(PANGO_SCALE)};
}

int TextLayout::lineCount() const {
    // Pango would report one line for an empty text.
    if (impl_->empty) return 0;
    detail::FontSystemLock lock(detail::fontSystemLock());
    return pango_layout_get_line_count(impl_->layout);
}

// Gives the byte where the character under `p` starts, whichever half of it was hit, and nothing
// for a point outside the lines.
std::optional<size_t> TextLayout::indexAt(Point p) const {
    int index = 0, trailing = 0;
    detail::FontSystemLock lock(detail::fontSystemLock());
    if (!pango_layout_xy_to_index(impl_->layout, static_cast<int>(p.x * PANGO_SCALE), static_cast<int>(p.y * PANGO_SCALE),
                                  &index, &trailing))
        return std::nullopt;
    return impl_->own(static_cast<size_t>(index));
}

// Unlike indexAt, picks the nearer side of a character: on the far half of a two-byte character at
// 3 Pango reports a trailing count of 1, and the caret goes to 5.
size_t TextLayout::caretNearest(Point p) const {
    if (impl_->empty || !impl_->layout) return 0;
    int index = 0, trailing = 0;
    detail::FontSystemLock lock(detail::fontSystemLock());
    // Outside the lines pango still names the nearest character.
    pango_layout_xy_to_index(impl_->layout, static_cast<int>(p.x * PANGO_SCALE), static_cast<int>(p.y * PANGO_SCALE), &index, &trailing);
    const char* text = pango_layout_get_text(impl_->layout);
    const char* at = text + index;
    // `trailing` counts characters, not bytes, hence the steps by character; the check of *at
    // stops them at the end of the text.
    for (; trailing > 0 && *at; --trailing) at = g_utf8_next_char(at);
    return impl_->own(static_cast<size_t>(at - text));
}

// Covers the part on the first line only. A range that goes on to later lines is taken to the
// right edge of the whole layout, with the height of its first character.
Rect TextLayout::rectForRange(TextRange range) const {
    if (range.length == 0) return {};
    range = impl_->shown(range);
    detail::FontSystemLock lock(detail::fontSystemLock());
    PangoRectangle first, last;
    pango_layout_index_to_pos(impl_->layout, static_cast<int>(range.location), &first);
    const char* text = pango_layout_get_text(impl_->layout);
    // The start of the last character of the range.
    const char* end = text + range.end();
    const char* lastChar = g_utf8_find_prev_char(text + range.location, end);
    if (!lastChar) lastChar = text + range.location;
    pango_layout_index_to_pos(impl_->layout, static_cast<int>(lastChar - text), &last);
    auto S = [](int v) { return v / double(PANGO_SCALE); };
    // Pango gives right-to-left characters a negative width, with x at their right edge, so the
    // smaller of the two sides is the left one.
    double x0 = S(std::min(first.x, first.x + first.width));
    double y0 = S(first.y);
    double x1;
    if (last.y == first.y) {
        x1 = S(std::max(last.x, last.x + last.width));
    } else {
        PangoRectangle logical;
        pango_layout_get_extents(impl_->layout, nullptr, &logical);
        x1 = S(logical.x + logical.width);
    }
    return {x0, y0, std::max(0.0, x1 - x0), S(first.height)};
}

void TextLayout::draw(cairo_t* cr, Point origin) const {
    if (impl_->empty) return;
    // The trace is asked before anything is painted, and a false from it leaves the surface
    // untouched.
    if (!detail::tracePaint(cr, detail::textOperation(impl_->digest, origin, cr))) return;
    detail::recordText(impl_->text, impl_->font, impl_->width, impl_->maxLines);
    cairo_save(cr);
    // Drawn as measured: laid out again under the surface's scale, a blank line comes out shorter.
    cairo_set_source_rgba(cr, impl_->color.red, impl_->color.green, impl_->color.blue, impl_->color.alpha);
    // Pango draws from cairo's current point, taken as the top left corner of the layout.
    cairo_move_to(cr, origin.x, origin.y);
    {
        // Held for the Pango call alone; the cairo state around it does not need the lock.
        detail::FontSystemLock lock(detail::fontSystemLock());
        pango_cairo_show_layout(cr, impl_->layout);
    }
    cairo_restore(cr);
}

Size measureText(const std::string& text, const Font& font, double maxWidth, int maxLines, LineBreakMode lineBreak) {
    TextStyle style;
    style.font = font;
    style.lineBreak = lineBreak;
    return measureText(AttributedString(text), style, maxWidth, maxLines);
}

// Lays the text out in full on each call and keeps nothing, so a caller that goes on to draw does
// that work twice.
Size measureText(const AttributedString& text, const TextStyle& style, double maxWidth, int maxLines) {
    if (text.empty()) return {0, 0};
    TextStyle left = style;
    // Justified lines are stretched to the full width; set to the left they give the width the
    // words need.
    left.alignment = TextAlignment::Left;
    return TextLayout(text, left, maxWidth, maxLines).size();
}

} // namespace gfx
