#pragma once
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/ui/LinkLabel.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TextField.h"

namespace ui {

class TextView;

// Posted (object: the TextView*) after each change of the text by typing.
inline const char* const TextViewTextDidChangeNotification = "TextViewTextDidChangeNotification";

class TextViewDelegate : public ScrollViewDelegate {
public:
    virtual bool shouldBeginEditing(TextView&) { return true; }
    virtual void didBeginEditing(TextView&) {}
    virtual bool shouldEndEditing(TextView&) { return true; }
    virtual void didEndEditing(TextView&) {}
    virtual bool shouldChangeText(TextView&, TextRange range, const std::string& replacement) { return true; }
    virtual void didChange(TextView&) {}
    // A tapped link: true lets the system open it.
    virtual bool shouldInteractWithURL(TextView&, const std::string& url) { return true; }
};

// A scrolling, multi-line text: editable (a tap starts editing, the return key makes a new
// line) or read-only; with link detection, web addresses in it are links that a tap opens
// (after asking the delegate).
class TextView : public ScrollView, public TextInput {
public:
    TextView();
    explicit TextView(const Rect& frame);

    std::string text() const override { return text_; }
    void setText(const std::string& text);
    // Attributed text replaces the plain text; what is typed takes the attributes of the last
    // character. The view's font, colour and alignment fill what the attributes leave unset.
    const std::optional<AttributedString>& attributedText() const { return attributed_; }
    void setAttributedText(std::optional<AttributedString> text);
    const Font& font() const { return font_; }
    void setFont(const Font& font);
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& c) { textColor_ = c; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    bool isEditable() const { return editable_; }
    void setEditable(bool on);
    bool isSelectable() const { return selectable_; }
    void setSelectable(bool on) { selectable_ = on; }
    bool detectsLinks() const { return detectsLinks_; }
    void setDetectsLinks(bool on) { detectsLinks_ = on; }
    // How the links of the attributed text (stretches with a link address) are drawn; they
    // are tappable whenever the view is selectable and not being edited.
    const TextAttributes& linkTextAttributes() const { return linkTextAttributes_; }
    void setLinkTextAttributes(const TextAttributes& a);
    EdgeInsets textContainerInset() const { return inset_; }
    void setTextContainerInset(EdgeInsets e);
    void setDelegate(Weak<TextViewDelegate> d);
    bool isEditing() const { return editing_; }

    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void pressReturn() override { insertText("\n"); }
    const std::string& editedText() const override { return text_; }
    size_t offsetAt(Point p) const override;
    Rect caretRect() const override;
    bool canBecomeFirstResponder() const override { return editable_; }
    bool shouldBecomeFirstResponder() override;
    bool canResignFirstResponder() override;
    void layoutSubviews() override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    std::string describe() const override;
    std::vector<LinkTarget> links() const override;

protected:
    // A desktop entry's keys, and those of lines: Up and Down move to the line above or below
    // at the same x, Home and End to the ends of the caret's line (with Ctrl, of the text).
    bool keyPressed(const KeyStroke& key) override;
    // While it is edited a drag selects rather than scrolls (the wheel still scrolls).
    bool tracksDrag(bool) const override { return editing_; }
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    bool handlesTouches() const override { return true; }
    TextInput* textInput() override { return this; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void touchesEnded(const std::vector<Touch>& touches) override;
    // An offset the person chose (the wheel, a drag): the text stays there until the caret moves.
    void contentOffsetChanged() override { followsCaret_ = false; }

private:
    // While edited, scrolls the least that brings the caret's line into sight (nothing when it
    // shows already), `around`: in the scroll views the box lies in too; and keeps it there as
    // the box changes until the person scrolls away.
    void revealCaret(bool around = true);
    AttributedString shownText() const;
    // The caret's rectangle in a layout of the shown text.
    Rect caretRectIn(const gfx::TextLayout& layout) const;
    gfx::TextStyle style() const;
    void updateContentSize();
    // Puts `replacement` in the place of `range`, if the delegate agrees.
    void replace(TextRange range, const std::string& replacement);
    // The stretches of the attributed text that carry a link address, in text order.
    std::vector<std::pair<TextRange, std::string>> attributedLinks() const;
    // The caret place a line key moves to, if it is one.
    std::optional<size_t> lineKeyTarget(const KeyStroke& key);
    std::string text_;
    std::optional<AttributedString> attributed_;
    Font font_ = Font::systemFont(12);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    bool editable_ = true;
    bool selectable_ = true;
    bool detectsLinks_ = false;
    bool editing_ = false;
    bool selecting_ = false;
    EdgeInsets inset_{8, 5, 8, 5};
    TextAttributes linkTextAttributes_ = [] {
        TextAttributes a;
        a.color = Color::tint();
        a.underline = true;
        return a;
    }();
    Weak<TextViewDelegate> delegate_;
    // The x that Up and Down keep, and the caret place it was kept for: a run of them returns
    // to the column a short line took it from.
    std::optional<std::pair<size_t, double>> lineColumn_;
    bool followsCaret_ = false;
};

} // namespace ui
