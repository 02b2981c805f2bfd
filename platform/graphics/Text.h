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

// Attributes of a stretch of text; unset ones come from the label or the text's base style.
struct TextAttributes {
    std::optional<Font> font;
    std::optional<Color> color;
    std::optional<Color> backgroundColor;
    std::optional<bool> underline;
    std::optional<bool> strikethrough;
    std::string link; // an address: this stretch is a link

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
    TextAttributes attributesAt(size_t index) const;
    std::optional<TextRange> find(const std::string& needle, size_t from = 0) const;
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
    // Bounds of the first line's part of the range.
    Rect rectForRange(TextRange range) const;
    // Draws with the top left corner of the layout at `origin` in the user space of `cr`.
    void draw(cairo_t* cr, Point origin) const;

    struct Impl;
private:
    std::unique_ptr<Impl> impl_;
};

} // namespace gfx
