#pragma once
// How the desktop window has the toolkit put its frames on the display. The window and the
// benchmarks that stand for it set the same.

#include <functional>

typedef struct _GdkDisplay GdkDisplay;
typedef struct _GtkWidget GtkWidget;
typedef struct _cairo cairo_t;

namespace host {

// The window shows one picture, which the program draws itself; the toolkit only puts it on the
// screen. Its GL renderer would compile a shader program on the main thread at the first use of
// each kind of drawing (hundreds of milliseconds where GL runs in software), and those compiles
// fell on the first taps after a start. A renderer the person names in GSK_RENDERER is kept.
void drawWithoutShaders(GdkDisplay* display);

// Each frame the toolkit paints the window into buffers the window's size and frees them. The C
// library hands memory of that size back to the system at once (it maps it, or trims its heap's
// top), and every page of the next frame's buffers is then a fault of its own: most of a frame's
// time, and what a busy machine stretches most. Kept, they are used again. A tuning the person
// names in the environment is kept.
// On X the frame then goes to the display through memory shared with it, which the drawing
// library keeps in a pool it gives back whenever no picture is in it: each frame made a new one
// and faulted in every page of it again. A small picture kept in a pool made for the window's
// size keeps it.
// Both follow the size the toplevel `window` has, from its start on and each time a person
// widens, maximises or shrinks it: memory kept for a smaller window takes none of a larger one's
// frames, and a window made much smaller gives back what it kept.
void keepFrameBuffers(GtkWidget* window);

// Where the phone's screen lies in the window's drawing area, in the area's coordinates.
struct ScreenPlace {
    double x = 0, y = 0, width = 0, height = 0;
};

// A drawing area (a GtkDrawingArea) that draws anew each frame only the phone's screen: the room
// beside it is black, the same each frame, which the renderer then leaves as it is on the
// display. A frame costs the screen's pixels, not the window's, however wide the window is.
// `place` tells where the screen lies at the area's size; `draw` draws it, in the area's
// coordinates (what it draws beyond the screen may not be shown).
GtkWidget* screenAreaNew(std::function<ScreenPlace(int width, int height)> place,
                         std::function<void(cairo_t* cr, int width, int height)> draw);

} // namespace host
