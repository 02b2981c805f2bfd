#pragma once
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/TextInput.h"
#include "platform/ui/View.h"

namespace ui {

// A read-only text: font, colour, alignment, lines, line breaks, shrinking to fit, a shadow and
// attributed text with colour and font ranges and a paragraph style (line spacing, alignment and
// line breaks). The text is centred vertically in the bounds.
// Labels take no touches unless told to.
class Label : public View {
public:
    Label();
    explicit Label(const Rect& frame, const std::string& text = {});

    std::string text() const override;
    virtual void setText(const std::string& text);
    // Attributed text replaces the plain text (and the plain text then reads as its characters).
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    virtual void setAttributedText(std::optional<AttributedString> text);

    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color);
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment alignment);
    int numberOfLines() const { return lines_; }
    void setNumberOfLines(int lines);
    LineBreakMode lineBreakMode() const { return lineBreak_; }
    void setLineBreakMode(LineBreakMode mode);
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool on);
    // The smallest scale of the font when shrinking (0: half the size).
    double minimumScaleFactor() const { return minScale_; }
    void setMinimumScaleFactor(double scale);
    void setMinimumFontSize(double size); // an older way to say the same
    // Where a multi-line label wraps when it sizes itself (0: the width it is offered).
    double preferredMaxLayoutWidth() const { return preferredMaxWidth_; }
    void setPreferredMaxLayoutWidth(double width) { preferredMaxWidth_ = std::max(0.0, width); }
    std::optional<Color> shadowColor() const { return shadowColor_; }
    void setShadowColor(std::optional<Color> color) { shadowColor_ = color; }
    Size shadowOffset() const { return shadowOffset_; }
    void setShadowOffset(Size offset) { shadowOffset_ = offset; }
    bool isHighlighted() const { return highlighted_; }
    void setHighlighted(bool on) { highlighted_ = on; }
    std::optional<Color> highlightedTextColor() const { return highlightedColor_; }
    void setHighlightedTextColor(std::optional<Color> color) { highlightedColor_ = color; }
    bool isEnabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }

    // The font actually drawn once shrinking to fit is applied.
    Font effectiveFont() const;
    // What is laid out: the attributed text, or the text with the label's style.
    virtual AttributedString displayedText() const;
    gfx::TextStyle textStyle(const Font& font) const;
    // Lines drawn in the current bounds (counted at the paragraph's line pitch).
    int lineLimit() const;

    Size sizeThatFits(Size size) const override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;

protected:
    // Where the text's top left corner goes for a text of `textSize`.
    Point textOrigin(Size textSize) const;
    // The text laid out as it is drawn, and where its top left corner goes.
    std::unique_ptr<gfx::TextLayout> drawnLayout(Point& origin) const;
    void boundsSizeChanged(Size oldSize) override;
    void didMoveToWindow() override;

private:
    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    int lines_ = 1;
    LineBreakMode lineBreak_ = LineBreakMode::TruncateTail;
    bool shrink_ = false;
    double minScale_ = 0;
    // Has the fonts a shrinking text in a window will try loaded ahead (once for each text,
    // font and room).
    void prepareShrinking();
    std::uint64_t preparedShrinking_ = 0;
    double preferredMaxWidth_ = 0;
    std::optional<Color> shadowColor_;
    Size shadowOffset_{0, -1};
    bool highlighted_ = false;
    std::optional<Color> highlightedColor_;
    bool enabled_ = true;
};

// A read-only text a person selects and copies as on a desktop: a press places the caret, a
// drag selects, the keys move and select, and the desktop's copy takes the selection (or all of
// it). It takes no keyboard and changes nothing: typed keys let go of it and reach the screen as
// if nothing had been selected.
class SelectableLabel : public Label, public TextInput {
public:
    SelectableLabel();
    explicit SelectableLabel(const Rect& frame, const std::string& text = {});

    void setText(const std::string& text) override;
    void setAttributedText(std::optional<AttributedString> text) override;

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void pressReturn() override {}
    const std::string& editedText() const override { return shown_; }
    size_t offsetAt(Point p) const override;
    bool canBecomeFirstResponder() const override { return !shown_.empty(); }
    bool usesKeyboard() const override { return false; }
    void draw(DrawingContext& ctx, const Rect& rect) override;

protected:
    bool keyPressed(const KeyStroke& key) override;
    bool tracksDrag(bool) const override { return true; }
    void didResignFirstResponder() override;
    bool handlesTouches() const override { return true; }
    TextInput* textInput() override { return this; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;

private:
    // Lets go, and hands the key to the screen.
    void passOn(const std::function<void()>& key);
    std::string shown_;
};

} // namespace ui
