#pragma once
// Shared Pango set-up of the graphics layer (not for use outside platform/).
#include <pango/pangocairo.h>

#include <mutex>

#include "platform/graphics/Font.h"

namespace gfx::detail {

// Held around every use of the font map and of what it made (contexts, layouts, fonts): the
// map is shared by the threads that load fonts ahead and is not safe for use by two at once.
std::recursive_mutex& fontSystemLock();
using FontSystemLock = std::lock_guard<std::recursive_mutex>;

// One font map at 72 dots per inch, so a point is one unit; no hinting, so sizes do not
// depend on the scale text is drawn at.
PangoFontMap* fontMap();
// A new context on that map (the caller unrefs it).
PangoContext* newContext();
// A new description of `font` (the caller frees it).
PangoFontDescription* newDescription(const Font& font);

} // namespace gfx::detail
