#pragma once
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"

typedef struct _cairo cairo_t;

namespace gfx {

enum class TextAlignment { Left, Center, Right, Justified, Natural };
enum class LineBreakMode { WordWrap, CharWrap, Clip, TruncateHead, TruncateTail, TruncateMiddle };

// A range of UTF-8 bytes of a text.
struct TextRange {
    size_t location = 0;
    size_t length = 0;
    bool operator==(const TextRange&) const = default;
    size_t end() const { return location + length; }
    bool contains(size_t index) const { return index >= location && index < location + length; }
};

// How the lines of a text are set. Unset alignment and line breaks come from the label (or the
// text's base style).
struct ParagraphStyle {
    std::optional<TextAlignment> alignment;
    std::optional<LineBreakMode> lineBreak;
    double lineSpacing = 0;        // extra points between one line and the next
    double lineHeightMultiple = 0; // each line this many times its natural height (0: once)
    bool operator==(const ParagraphStyle&) const = default;
};

// Attributes of a stretch of text; unset ones come from the label or the text's base style.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<Color> backgroundColor;
    std::optional<bool> underline;
    std::optional<bool> strikethrough;
    // A stretch no line ends inside (a command to be typed as it reads); lines still end around it.
    std::optional<bool> keptWhole;
    std::string link; // an address: this stretch is a link
    // A text is laid out as one block: the paragraph style of its first character sets the
    // lines of the whole text.
    std::optional<ParagraphStyle> paragraphStyle;

    bool operator==(const TextAttributes&) const = default;
    // `over`'s set values replace ours.
    TextAttributes merged(const TextAttributes& over) const;
};

struct AttributedRun {
    TextRange range;
    TextAttributes attributes;
};

// A text with attributes over byte ranges; runs added later win where they overlap.
class AttributedString {
public:
    AttributedString() = default;
    AttributedString(std::string text, const TextAttributes& attributes = {}); // NOLINT: implicit on purpose

    const std::string& text() const { return text_; }
    const std::vector<AttributedRun>& runs() const { return runs_; }
    bool empty() const { return text_.empty(); }

    // Ranges past the end are cut to the text; empty ranges are ignored.
    void addAttributes(TextRange range, const TextAttributes& attributes);
    void append(const std::string& text, const TextAttributes& attributes = {});
    // Keeps the first `length` bytes and the attributes over them.
    void truncate(size_t length);
    TextAttributes attributesAt(size_t index) const;
    std::optional<TextRange> find(const std::string& needle, size_t from = 0) const;
    // The paragraph style that sets the lines (that of the first character), if any.
    std::optional<ParagraphStyle> paragraphStyle() const;
    bool operator==(const AttributedString&) const;

private:
    std::string text_;
    std::vector<AttributedRun> runs_;
};

struct TextStyle {
    Font font;
    Color color = Color::black();
    TextAlignment alignment = TextAlignment::Left;
    LineBreakMode lineBreak = LineBreakMode::WordWrap;
    double lineSpacing = 0;
    double lineHeightMultiple = 0;

    // This style with a text's paragraph style over it.
    TextStyle forText(const AttributedString& text) const;
    // The distance from one line's top to the next in the style's font.
    double linePitch() const;
    // How many whole lines of the style's font fit `height` (at least one).
    int linesFitting(double height) const;
};

// Size of a text laid out within `maxWidth` (0: no limit) on at most `maxLines` lines
// (0: no limit). Not rounded. An empty text measures 0 x 0.
Size measureText(const std::string& text, const Font& font, double maxWidth = 0, int maxLines = 0,
                 LineBreakMode lineBreak = LineBreakMode::WordWrap);
Size measureText(const AttributedString& text, const TextStyle& style, double maxWidth = 0, int maxLines = 0);

// A laid-out text: measuring, hit testing of characters and drawing into Cairo.
class TextLayout {
public:
    TextLayout(const AttributedString& text, const TextStyle& style, double width, int maxLines);
    ~TextLayout();
    TextLayout(const TextLayout&) = delete;
    TextLayout& operator=(const TextLayout&) = delete;

    Size size() const;
    int lineCount() const;
    // Byte index of the character under `p` (layout coordinates), if any.
    std::optional<size_t> indexAt(Point p) const;
    // The caret place (a byte index, at a character's start) nearest `p`, wherever `p` lies.
    size_t caretNearest(Point p) const;
    // Bounds of the first line's part of the range.
    Rect rectForRange(TextRange range) const;
    // Draws with the top left corner of the layout at `origin` in the user space of `cr`.
    void draw(cairo_t* cr, Point origin) const;

    struct Impl;
private:
    std::unique_ptr<Impl> impl_;
};

} // namespace gfx
