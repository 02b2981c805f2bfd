#pragma once

namespace gfx {

// Whether the screen's frames will be drawn: a window says so before its first screen is made; a
// run without one draws only once a picture of the screen is asked, and from then on. Pictures
// are decoded ahead (Image::decodeAhead) only where frames are drawn.
void setFramesWillBeDrawn(bool drawn);
bool framesWillBeDrawn();

} // namespace gfx
