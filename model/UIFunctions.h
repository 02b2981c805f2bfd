#pragma once
// The shared functions that touch interface objects: the one-button alert, text measuring for
// labels and link labels, links in labels, the screen's application frame and colour texts.
// Main thread only.

#include <map>
#include <string>

#include "platform/graphics/Color.h"
#include "platform/graphics/Font.h"
#include "platform/graphics/Geometry.h"
#include "platform/graphics/Text.h"

namespace ui {
class LinkLabel;
}

// Shows an alert with the localized title and message and the one localized button "OK",
// without a delegate.
void ShowAlert(const std::string& title, const std::string& message);

// What a screen without words of its own tells the user when the store refused a change; the
// screen keeps showing what is stored.
inline constexpr const char* ChangeNotSavedMessage = "The change could not be saved.";
void ShowChangeNotSavedAlert();

// The size of a text shown on `numberOfLines` lines within `width`, each side rounded up.
// With 2 or more lines: as a shared label of that many lines, within the font's line height
// times the lines; otherwise the text's own measurement within (point size + 4, cut to an
// integer) times the lines (no limit for 0 lines).
gfx::Size TextSizeForLabel(const std::string& text, const gfx::Font& font, long numberOfLines, double width);
// The same with a shared link label (link detection on).
gfx::Size TextSizeForLinkLabel(const std::string& text, const gfx::Font& font, long numberOfLines, double width);

// The attributes of links: blue text, no underline.
gfx::TextAttributes LinkTextAttributes();

// For each entry {address: shown text}, a link to the address over the first occurrence of the
// shown text in the label's text. Entries whose text does not occur (or is empty) add nothing.
void AttachLinksToLabel(ui::LinkLabel& label, const std::map<std::string, std::string>& links);

// The size of the main screen's application frame (the screen less the status bar).
gfx::Size ApplicationFrameSize();
// That frame is taller than 480 points.
bool IsTallScreen();

// "RRGGBB" of the colour's components times 255, each rounded half away from zero (components
// outside 0...1 are first brought into it, so the text always has six digits).
std::string HexStringFromColor(const gfx::Color& color);
