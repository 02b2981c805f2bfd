/*
 * Turns each phase of a finger into the script the page is to run. touched() first updates the
 * finger's track, then asFinger() or asPointer() reads it to tell a tap from a drag. The phases
 * must come in order, since Down resets the track by which the later ones are judged.
 */
#include "platform/web/WebKitPageTouch.h"

#include <cmath>

#include "platform/web/PageScripts.h"

namespace web {

namespace {

// kPointerScript for one phase of the finger at (x, y).
std::string pointerScript(const char* phase, double x, double y, bool click) {
    return std::string(kPointerScript) + "('" + phase + "', " + std::to_string(x) + ", " + std::to_string(y) + ", " +
           (click ? "true" : "false") + ")";
}

} // namespace

PageTouch::Step PageTouch::touched(PointerPhase phase, double x, double y) {
    // Taken before lastX_ and lastY_ move on. Old minus new, so the content follows the finger:
    // from y 300 to 280 gives 20, which scrolls down.
    const double dx = lastX_ - x, dy = lastY_ - y; // since the last phase
    switch (phase) {
    case PointerPhase::Down:
        downX_ = lastX_ = x;
        downY_ = lastY_ = y;
        moved_ = false;
        break;
    case PointerPhase::Move:
        lastX_ = x;
        lastY_ = y;
        // 2 across and 2 down is still a tap, 3 and 2 a drag, which it stays even if the finger
        // returns.
        if (std::abs(x - downX_) + std::abs(y - downY_) > 4) moved_ = true;
        break;
    case PointerPhase::Up: break;
    // A release that follows a cancel must not count as a tap.
    case PointerPhase::Cancel: moved_ = true; break;
    }
    return pointerScrolls_ ? asFinger(phase, x, y, dx, dy) : asPointer(phase, x, y);
}

PageTouch::Step PageTouch::asPointer(PointerPhase phase, double x, double y) const {
    switch (phase) {
    case PointerPhase::Down: return {.script = pointerScript("pointerdown", x, y, false)};
    case PointerPhase::Move: return {.script = pointerScript("pointermove", x, y, false)};
    case PointerPhase::Up: return {.script = pointerScript("pointerup", x, y, !moved_), .picture = !moved_, .told = true};
    case PointerPhase::Cancel: return {.script = pointerScript("pointercancel", lastX_, lastY_, false)};
    }
    return {};
}

PageTouch::Step PageTouch::asFinger(PointerPhase phase, double x, double y, double dx, double dy) const {
    switch (phase) {
    case PointerPhase::Move:
        // Moves within the shake are not made up for later: the first scroll covers only its own
        // step.
        if (!moved_) return {};
        return {.script = "window.scrollBy(" + std::to_string(dx) + ", " + std::to_string(dy) + ")", .measure = true};
    case PointerPhase::Up:
        // A tap: the events a finger sends, at the element under it.
        if (moved_) return {};
        return {.script = pointerScript("tap", x, y, true), .picture = true, .told = true};
    case PointerPhase::Down:
    case PointerPhase::Cancel: return {};
    }
    return {};
}

} // namespace web
