#pragma once
#include "platform/ui/Geometry.h"

namespace ui {

// The phone's main screen: 375 x 667 points with a 20-point status bar; the application frame
// is the screen less the status bar. The scale (pixels per point) is 2 unless set.
class Screen {
public:
    static Rect bounds();
    static Rect applicationFrame();
    static double scale();
    static double statusBarHeight();
    static void setScale(double scale);
    static void setSize(Size size); // tests: other devices
    static void reset();            // back to 375 x 667 at scale 2
};

} // namespace ui
