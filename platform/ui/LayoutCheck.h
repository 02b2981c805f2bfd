#pragma once
#include <string>
#include <vector>

namespace ui {

// Looks over what the screen shows for texts a person could not read whole, one line each,
// starting with the screen's controller class:
//   cut: a label's text does not fit its frame (drawn with an ellipsis, clipped or spilling out);
//   overlap / covered: a text meets the text of a sibling view, or a sibling's picture drawn on it;
//   drawn over: a text drawn over the marks of an earlier sibling's picture or part of its control;
//   under: a text lies under the status bar, a navigation bar, toolbar, tab bar or the keyboard;
//   off screen / clipped: a text reaches past the screen or past a clipping superview;
//   out of reach: scrolling content that no scrolling brings clear of the scroll view's edges and
//   the bars over it (a table's first row under a header).
// Main thread only.
std::vector<std::string> layoutFlaws();

} // namespace ui
