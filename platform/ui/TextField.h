#pragma once
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Keyboard.h"
#include "platform/ui/TextInput.h"

namespace ui {

class TextField;

// Posted (object: the TextField*) after each change of the text by typing.
inline const char* const TextFieldTextDidChangeNotification = "TextFieldTextDidChangeNotification";

class TextFieldDelegate : public virtual Object {
public:
    virtual bool shouldBeginEditing(TextField&) { return true; }
    virtual void didBeginEditing(TextField&) {}
    virtual bool shouldEndEditing(TextField&) { return true; }
    virtual void didEndEditing(TextField&) {}
    // `range` (bytes of the current text) is to be replaced by `replacement`.
    virtual bool shouldChangeCharacters(TextField&, TextRange range, const std::string& replacement) { return true; }
    virtual bool shouldClear(TextField&) { return true; }
    virtual bool shouldReturn(TextField&) { return true; }
};

enum class TextBorderStyle { None, Line, Bezel, RoundedRect };
enum class TextFieldViewMode { Never, WhileEditing, UnlessEditing, Always };
enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
enum class AutocorrectionType { Default, No, Yes };

// A one-line text entry. A tap makes it first responder (the keyboard comes up); typing goes
// through the delegate's shouldChangeCharacters and sends editing-changed. The return key asks
// shouldReturn and sends editing-did-end-on-exit, which closes the keyboard when that event
// has an action. While it is edited a click places the caret and a drag selects.
class TextField : public Control, public TextInput {
public:
    TextField();
    explicit TextField(const Rect& frame);

    std::string text() const override { return text_; }
    void setText(const std::string& text);
    const std::string& placeholder() const { return placeholder_; }
    void setPlaceholder(const std::string& placeholder) { placeholder_ = placeholder; }
    const Font& font() const { return font_; }
    void setFont(const Font& font) { font_ = font; }
    Color textColor() const { return textColor_; }
    void setTextColor(const Color& color) { textColor_ = color; }
    TextAlignment textAlignment() const { return alignment_; }
    void setTextAlignment(TextAlignment a) { alignment_ = a; }
    TextBorderStyle borderStyle() const { return border_; }
    void setBorderStyle(TextBorderStyle style) { border_ = style; }
    bool isSecureTextEntry() const { return secure_; }
    void setSecureTextEntry(bool on) { secure_ = on; }
    bool textMayLeave() const override { return !secure_; }
    ReturnKeyType returnKeyType() const { return returnKey_; }
    void setReturnKeyType(ReturnKeyType type) { returnKey_ = type; }
    AutocapitalizationType autocapitalizationType() const { return autocap_; }
    void setAutocapitalizationType(AutocapitalizationType t) { autocap_ = t; }
    AutocorrectionType autocorrectionType() const { return autocorrect_; }
    void setAutocorrectionType(AutocorrectionType t) { autocorrect_ = t; }
    TextFieldViewMode clearButtonMode() const { return clearMode_; }
    void setClearButtonMode(TextFieldViewMode m) { clearMode_ = m; }
    bool clearsOnBeginEditing() const { return clearsOnBegin_; }
    void setClearsOnBeginEditing(bool on) { clearsOnBegin_ = on; }
    bool adjustsFontSizeToFitWidth() const { return shrink_; }
    void setAdjustsFontSizeToFitWidth(bool on) { shrink_ = on; }
    double minimumFontSize() const { return minFontSize_; }
    void setMinimumFontSize(double size) { minFontSize_ = size; }
    std::shared_ptr<View> leftView() const { return leftView_; }
    void setLeftView(std::shared_ptr<View> view, TextFieldViewMode mode = TextFieldViewMode::Always);
    std::shared_ptr<View> rightView() const { return rightView_; }
    void setRightView(std::shared_ptr<View> view, TextFieldViewMode mode = TextFieldViewMode::Always);
    // A view shown instead of the keyboard, and one shown above it.
    std::shared_ptr<View> inputView() const { return inputView_; }
    void setInputView(std::shared_ptr<View> view) { inputView_ = std::move(view); }
    std::shared_ptr<View> inputAccessoryView() const { return accessoryView_; }
    void setInputAccessoryView(std::shared_ptr<View> view) { accessoryView_ = std::move(view); }
    void setDelegate(Weak<TextFieldDelegate> delegate) { delegate_ = delegate; }
    TextFieldDelegate* delegate() const { return delegate_.get(); }
    bool isEditing() const { return editing_; }

    // Typing, as the keyboard does it (only while editing).
    void insertText(const std::string& text) override;
    void deleteBackward() override;
    void deleteForward() override;
    void pressReturn() override;
    const std::string& editedText() const override { return text_; }
    size_t offsetAt(Point p) const override;
    Rect caretRect() const override;
    void clear(); // the clear button

    bool canBecomeFirstResponder() const override { return isEnabled(); }
    bool shouldBecomeFirstResponder() override;
    bool canResignFirstResponder() override;
    std::vector<std::string> searchableTexts() const override;
    void draw(DrawingContext& ctx, const Rect& rect) override;
    void layoutSubviews() override;
    std::string describe() const override;
    std::vector<std::shared_ptr<View>> dumpSubviews() const override { return {}; }

protected:
    bool keyPressed(const KeyStroke& key) override { return editing_ && editingKey(key); }
    bool tracksDrag(bool) const override { return editing_; }
    bool handlesTouches() const override { return true; }
    TextInput* textInput() override { return this; }
    void touchesBegan(const std::vector<Touch>& touches) override;
    void touchesMoved(const std::vector<Touch>& touches) override;
    void didBecomeFirstResponder() override;
    void didResignFirstResponder() override;
    void tapped(Point location) override;

private:
    // Whether the change was made (the delegate may refuse it).
    bool replace(TextRange range, const std::string& replacement);
    // Where the text is drawn, and the text as shown (a secure field's bullets).
    Rect textArea() const;
    std::string shownText() const;
    // The shown text's offset for an offset of the text.
    size_t shownOffset(size_t offset) const;
    // How far the text is moved left to keep the caret in view.
    double scrollOffset() const;
    // The line as shown: its text (the placeholder when empty), the font it fits in, where it
    // starts and how wide it is.
    struct ShownLine {
        std::string text;
        bool placeholder = false;
        Font font;
        double x0 = 0, top = 0, height = 0, whole = 0;
    };
    ShownLine shownLine() const;
    // The x of the boundary before `offset` of the text.
    double xAt(const ShownLine& line, size_t offset) const;
    std::string text_;
    std::string placeholder_;
    Font font_ = Font::systemFont(17);
    Color textColor_ = Color::black();
    TextAlignment alignment_ = TextAlignment::Left;
    TextBorderStyle border_ = TextBorderStyle::None;
    bool secure_ = false;
    ReturnKeyType returnKey_ = ReturnKeyType::Default;
    AutocapitalizationType autocap_ = AutocapitalizationType::Sentences;
    AutocorrectionType autocorrect_ = AutocorrectionType::Default;
    TextFieldViewMode clearMode_ = TextFieldViewMode::Never;
    bool clearsOnBegin_ = false;
    bool shrink_ = false;
    double minFontSize_ = 0;
    std::shared_ptr<View> leftView_, rightView_, inputView_, accessoryView_;
    TextFieldViewMode leftMode_ = TextFieldViewMode::Never, rightMode_ = TextFieldViewMode::Never;
    Weak<TextFieldDelegate> delegate_;
    bool editing_ = false;
};

// Removes the last UTF-8 character of a text.
std::string dropLastCharacter(const std::string& text);

} // namespace ui
