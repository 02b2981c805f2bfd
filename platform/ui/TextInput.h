#pragma once
// What every view that takes typed text shares (text fields, text views, search bars): a caret
// and a selection in its text, which typing replaces and the keys of a desktop keyboard move,
// as in the desktop's own entries.

#include <cstddef>
#include <string>

#include "platform/ui/Geometry.h"
#include "platform/ui/Keyboard.h"

namespace ui {

class TextInput {
public:
    virtual ~TextInput() = default;
    // Typing, as the keyboard does it: the text takes the selection's place, the caret follows it.
    virtual void insertText(const std::string& text) = 0;
    // The selection, else the character before the caret (after it: deleteForward).
    virtual void deleteBackward() = 0;
    virtual void deleteForward() = 0;
    // The return key.
    virtual void pressReturn() = 0;
    // The text being edited, a secure field's too (the caret moves in it, nothing shows it).
    virtual const std::string& editedText() const = 0;
    // The offset in the text nearest a point of the view (own coordinates).
    virtual size_t offsetAt(Point p) const = 0;
    // Where the caret stands, as the view draws it (own coordinates); empty where the view
    // shows none.
    virtual Rect caretRect() const { return {}; }
    // Whether the text may leave the view: copied, cut, told to an input method. A secure
    // field's never does.
    virtual bool textMayLeave() const { return true; }
    // What the input takes, as it sets it itself. Whether its text may hold line breaks: text
    // from outside (the clipboard) brings them in as spaces where it may not.
    bool acceptsLineBreaks() const { return acceptsLineBreaks_; }
    // The keyboard it brings up.
    KeyboardType keyboardType() const { return keyboardType_; }
    void setKeyboardType(KeyboardType type) { keyboardType_ = type; }

    // The selection, in bytes of the text, from the anchor to the caret; empty when they meet.
    size_t caret() const { return caret_; }
    size_t anchor() const { return anchor_; }
    TextRange selectedRange() const;
    std::string selectedText() const;
    // Places the anchor and the caret, brought into the text and onto its characters' starts.
    void select(size_t anchor, size_t caret);
    void selectAll() { select(0, editedText().size()); }

    // The keys of a desktop entry: Left and Right (by words with `word`), Home and End move the
    // caret, selecting with `extend`; Ctrl+A selects everything; BackSpace and Delete delete.
    // Answers whether the key was one of them.
    bool editingKey(const KeyStroke& key);
    // The pointer: a press places the caret (or, with `extend`, moves it and keeps the anchor),
    // a drag from there selects.
    void pointerPressed(Point p, bool extend = false) { select(extend ? anchor_ : offsetAt(p), offsetAt(p)); }
    void pointerDragged(Point p) { select(anchor_, offsetAt(p)); }

protected:
    void setAcceptsLineBreaks(bool accepts) { acceptsLineBreaks_ = accepts; }
    // Where the caret is after typing replaced `range` with `inserted` bytes.
    void caretAfterReplacing(TextRange range, size_t inserted) { select(range.location + inserted, range.location + inserted); }
    // The range deleteBackward (deleteForward) takes: the selection, else the character before
    // (after) the caret.
    TextRange deletionRange(bool forward) const;

private:
    size_t anchor_ = 0;
    bool acceptsLineBreaks_ = false;
    KeyboardType keyboardType_ = KeyboardType::Default;
    size_t caret_ = 0;
};

// UTF-8 steps: the start of the character before (after) `at` in `text`.
size_t previousCharacter(const std::string& text, size_t at);
size_t nextCharacter(const std::string& text, size_t at);

} // namespace ui
