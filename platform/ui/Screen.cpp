/*
 * Keeps one size and one scale for the whole process and works both rectangles out from them at
 * each call.
 */
#include "platform/ui/Screen.h"

namespace ui {
namespace {
Size gSize{375, 667};
double gScale = 2;
constexpr double kStatusBar = 20;
} // namespace

Rect Screen::bounds() { return {0, 0, gSize.width, gSize.height}; }
Rect Screen::applicationFrame() { return {0, kStatusBar, gSize.width, gSize.height - kStatusBar}; }
double Screen::scale() { return gScale; }
double Screen::statusBarHeight() { return kStatusBar; }
// Zero or less is ignored; a valid scale goes to the graphics layer too, so both agree.
void Screen::setScale(double scale) {
    if (scale <= 0) return;
    gScale = scale;
    gfx::setDeviceScale(scale);
}
void Screen::setSize(Size size) {
    if (size.width > 0 && size.height > 0) gSize = size;
}
void Screen::reset() {
    gSize = {375, 667};
    setScale(2);
}

} // namespace ui
