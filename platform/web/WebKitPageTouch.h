#pragma once
#include <string>

#include "platform/web/WebView.h"

namespace web {

// A finger on the page, as the page hears it. With pointer scrolling on, a drag scrolls the page
// and a tap sends the events a finger sends at the element under it; off, the page hears each
// phase as pointer events at its place, and a release where it was pressed as a click too.
class PageTouch {
public:
    // What the page is to run for one phase of the finger.
    struct Step {
        std::string script;  // empty: nothing reaches the page
        bool picture = false; // a picture of the page first: what the touch opens may hold it
        bool measure = false; // the page scrolled: measure it after
        bool told = false;    // the script answers false when the touch met only another site's frame
    };
    Step touched(PointerPhase phase, double x, double y);
    void setPointerScrolls(bool on) { pointerScrolls_ = on; }

private:
    // The step once the phase is followed; (dx, dy): the finger's move since the last phase.
    Step asPointer(PointerPhase phase, double x, double y) const;
    Step asFinger(PointerPhase phase, double x, double y, double dx, double dy) const;

    bool pointerScrolls_ = true; // off: a drag reaches the page as pointer events
    double downX_ = 0, downY_ = 0, lastX_ = 0, lastY_ = 0;
    bool moved_ = false; // the finger went further than a tap's shake
};

} // namespace web
