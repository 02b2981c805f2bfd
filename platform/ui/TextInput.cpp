/*
 * Keeps a caret and an anchor as byte offsets into the text that editedText() returns, and moves
 * them by UTF-8 characters or words. Keys and pointer moves end in select(), which brings both
 * offsets into the text and onto character starts. Deletion is left to the implementing view,
 * which gets its range from deletionRange().
 */
#include "platform/ui/TextInput.h"

#include <algorithm>
#include <cctype>

namespace ui {

namespace {

bool continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Letters and digits of any script make words; spaces and punctuation part them.
bool wordByte(char c) { return static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)); }

// Skips the gap before the caret, then the word: in "foo bar" 7 goes to 4, and 4 to 0.
size_t previousWord(const std::string& text, size_t at) {
    while (at > 0 && !wordByte(text[at - 1])) at = previousCharacter(text, at);
    while (at > 0 && wordByte(text[at - 1])) at = previousCharacter(text, at);
    return at;
}

// Stops at the word's end, not at the next word's start: in "foo bar" 0 goes to 3, and 3 to 7.
size_t nextWord(const std::string& text, size_t at) {
    while (at < text.size() && !wordByte(text[at])) at = nextCharacter(text, at);
    while (at < text.size() && wordByte(text[at])) at = nextCharacter(text, at);
    return at;
}

} // namespace

size_t previousCharacter(const std::string& text, size_t at) {
    at = std::min(at, text.size());
    if (at == 0) return 0;
    --at;
    while (at > 0 && continuation(text[at])) --at;
    return at;
}

size_t nextCharacter(const std::string& text, size_t at) {
    if (at >= text.size()) return text.size();
    ++at;
    while (at < text.size() && continuation(text[at])) ++at;
    return at;
}

TextRange TextInput::selectedRange() const {
    const size_t from = std::min(anchor_, caret_), to = std::max(anchor_, caret_);
    return {from, to - from};
}

std::string TextInput::selectedText() const {
    const TextRange r = selectedRange();
    const std::string& text = editedText();
    // The text may have become shorter since the last select(), and substr() throws for a start
    // past the end.
    if (r.location >= text.size()) return {};
    return text.substr(r.location, r.length);
}

void TextInput::select(size_t anchor, size_t caret) {
    const std::string& text = editedText();
    auto place = [&text](size_t at) {
        // An offset inside a character moves back to its start: 2 in "aé" becomes 1.
        at = std::min(at, text.size());
        while (at > 0 && at < text.size() && continuation(text[at])) --at;
        return at;
    };
    anchor_ = place(anchor);
    caret_ = place(caret);
}

TextRange TextInput::deletionRange(bool forward) const {
    const std::string& text = editedText();
    TextRange r = selectedRange();
    if (r.location > text.size()) return {text.size(), 0};
    // A selection wins in both directions; otherwise one character is taken, and the range is
    // empty at the text's edge.
    if (r.length > 0) return r;
    if (forward) return {r.location, nextCharacter(text, r.location) - r.location};
    const size_t from = previousCharacter(text, r.location);
    return {from, r.location - from};
}

bool TextInput::editingKey(const KeyStroke& key) {
    const std::string& text = editedText();
    const TextRange sel = selectedRange();
    size_t to = caret_;
    switch (key.key) {
    case Key::Left:
        // Without Shift a selection collapses to its start, as the desktop's entries do.
        if (sel.length > 0 && !key.extend && !key.word) to = sel.location;
        else to = key.word ? previousWord(text, caret_) : previousCharacter(text, caret_);
        break;
    case Key::Right:
        if (sel.length > 0 && !key.extend && !key.word) to = sel.end();
        else to = key.word ? nextWord(text, caret_) : nextCharacter(text, caret_);
        break;
    case Key::Home: to = 0; break;
    case Key::End: to = text.size(); break;
    // This and the deletions return at once, as they set the selection themselves and the select()
    // below would overwrite it with the old `to`.
    case Key::SelectAll: selectAll(); return true;
    case Key::BackSpace: deleteBackward(); return true;
    case Key::Delete: deleteForward(); return true;
    default: return false;
    }
    // With `extend` the anchor stays and the selection grows or shrinks; otherwise both ends meet
    // at `to`.
    select(key.extend ? anchor_ : to, to);
    return true;
}

} // namespace ui
