#pragma once
#include <cstddef>
#include <functional>

namespace gfx {

// Whether the screen's frames will be drawn: a window says so before its first screen is made; a
// run without one draws only once a picture of the screen is asked, and from then on.
void setFramesWillBeDrawn(bool drawn);
bool framesWillBeDrawn();

// Gives `work` that readies a frame ahead of it (a picture's pixels, a font, a label's shrunk
// size) to a worker where frames are drawn; where none will be, drops it: the run would pay for
// what it never shows. Answers whether the work was given.
bool prepareAhead(std::function<void()> work);
// How many pieces of work were given to workers ahead of frames (tests).
std::size_t preparedAhead();

} // namespace gfx
