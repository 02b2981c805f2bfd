#pragma once
// Shared Pango set-up of the graphics layer (not for use outside platform/).
#include <pango/pangocairo.h>

#include "platform/foundation/Mutex.h"
#include "platform/graphics/Font.h"

namespace gfx::detail {

// Held around every use of the font map and of what it made (contexts, layouts, fonts): the
// map is shared by the threads that load fonts ahead and is not safe for use by two at once.
foundation::RecursiveMutex& fontSystemLock();
// The main thread goes first: work loaded ahead of frames on other threads (see AheadOfFrames) waits while the
// main thread asks for the font system, so that a screen being built waits for one piece of
// that work at most, never for all that is queued.
class SCOPED_CAPABILITY FontSystemLock {
public:
    explicit FontSystemLock(foundation::RecursiveMutex& mutex) ACQUIRE(mutex);
    ~FontSystemLock() RELEASE();
    FontSystemLock(const FontSystemLock&) = delete;
    FontSystemLock& operator=(const FontSystemLock&) = delete;

private:
    foundation::RecursiveMutex& mutex_;
    bool main_;
};
// Marks the calling thread's work, while it lives, as loaded ahead of frames.
class AheadOfFrames {
public:
    AheadOfFrames();
    ~AheadOfFrames();
    AheadOfFrames(const AheadOfFrames&) = delete;
    AheadOfFrames& operator=(const AheadOfFrames&) = delete;
};
// How many of the main thread's asks for the font system are waiting or holding it (tests; any
// thread).
int mainThreadFontAsks();

// One font map at 72 dots per inch, so a point is one unit; no hinting, so sizes do not
// depend on the scale text is drawn at.
PangoFontMap* fontMap();
// A new context on that map (the caller unrefs it).
PangoContext* newContext();
// A new description of `font` (the caller frees it).
PangoFontDescription* newDescription(const Font& font);

} // namespace gfx::detail
