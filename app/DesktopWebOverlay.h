#pragma once
// The pages of on-screen web views, shown by the browser engine's own widgets laid over the
// drawn screen at their views' frames, so that pages get real pointer and keyboard input.

#include "platform/graphics/Geometry.h"

typedef struct _GtkWidget GtkWidget;

namespace host {

// Puts the engine widget of every web view on screen into `fixed` (a GtkFixed over the drawing
// area) at the view's frame, `unitsPerPoint` widget units to a point from `origin` (where the
// phone's screen begins in the fixed, in widget units), and takes out those of
// web views no longer shown (all of them when `shown` is false: the application is away).
// What the screen draws above a page is drawn again above its widget, which then takes no
// clicks: they reach the drawn screen. Does nothing in a build without the on-screen web view.
void placeWebViews(GtkWidget* fixed, double unitsPerPoint, gfx::Point origin, bool shown);

} // namespace host
