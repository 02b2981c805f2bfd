#pragma once
#include <string>
#include <vector>

namespace ui {

// Looks over what the screen shows for texts a person could not read whole, one line each,
// starting with the screen's controller class:
//   cut: a label's text does not fit its frame (drawn with an ellipsis, clipped or spilling out);
//   overlap / covered: a text meets another text drawn after it, or a picture or opaque view drawn
//   on part of it;
//   drawn over: a text drawn over the marks of an earlier picture or part of a control;
//   under: a text lies under the status bar, a navigation bar, toolbar, tab bar or the keyboard;
//   off screen / clipped: a text reaches past the screen or past a clipping superview;
//   past its view: a text a view draws itself (a chart's numbers) reaches past that view;
//   out of reach: scrolling content that no scrolling brings clear of the scroll view's edges and
//   the bars or opaque views over them (a table's first row under a header);
//   past its end: a text cut at the edge of a scroll view left resting outside its scrolling range.
// Only what is seen counts: the ink of each line, within its clipping superviews, not hidden by
// opaque views drawn after it.
// Main thread only.
std::vector<std::string> layoutFlaws();

} // namespace ui
