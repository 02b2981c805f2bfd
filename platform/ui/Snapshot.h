#pragma once
#include <cstddef>
#include <filesystem>
#include <memory>

#include "platform/graphics/Image.h"

namespace ui {
class View;
}

namespace gfx {

class DrawingContext;

// Draws `view` (at its frame in its superview's coordinates) with its subviews: background,
// shadow, rounded corners and clipping, the view's own drawing, subviews, border and alpha.
void drawViewTree(DrawingContext& ctx, ui::View& view);

// A picture of a view and its subviews at the view's size (scale 0: the screen's scale).
std::shared_ptr<const Image> renderView(ui::View& view, double scale = 0);
bool snapshot(ui::View& view, const std::filesystem::path& path, double scale = 0);

// The whole screen as a person sees it: the application's windows, the status bar and the
// keyboard when it is up.
std::shared_ptr<const Image> renderScreen(double scale = 0);
// Whether the screen drawn now at `scale` would differ from the last one `renderScreen` drew,
// found without painting: a window asks it before drawing anew when it only may have changed.
bool screenDiffersFromLast(double scale = 0);
// How many screens `renderScreen` drew (a window knows whether the last is its own).
std::size_t screenFramesDrawn();
// The scale `renderScreen` last drew at (0: it has not drawn).
double screenScaleDrawn();
// The same drawn in points into `ctx` (the desktop window draws the screen with it).
void drawScreen(DrawingContext& ctx);
bool snapshotScreen(const std::filesystem::path& path, double scale = 0);
// How many screens took the start of their drawing from the screen drawn before (tests).
std::size_t reusedScreenFrames();

} // namespace gfx
