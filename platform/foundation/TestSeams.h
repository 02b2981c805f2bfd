#pragma once
// Which test seams hold a stand-in in place of the program's own behaviour. A seam's setter
// notes it here, so that a test that forgets to put one back is caught by name rather than by
// the next test that happens to run in the same process.

#include <string>
#include <string_view>

namespace foundation::testseams {

// `seam` now holds a stand-in (true) or the program's own behaviour again (false).
void note(std::string_view seam, bool swapped);
// The seams holding a stand-in, sorted and separated by ", "; empty when none.
std::string swapped();

} // namespace foundation::testseams
