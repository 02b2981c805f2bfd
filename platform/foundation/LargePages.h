#pragma once
// Memory that a task fills at once, many megabytes of it.

#include <cstddef>

namespace foundation {

// Asks the system to back the whole 2 MB blocks within [start, start + bytes) with large pages
// as they are first touched: one fault a block instead of one a 4 KB page, which is most of the
// cost of filling fresh memory, on a virtual machine above all. Only a hint; memory that is
// never touched is still never taken.
void preferLargePages(void* start, std::size_t bytes);

// For memory about to be filled from `start` on: preferLargePages, and the 4 KB pages in front
// of the first whole block (all of them in a buffer smaller than one) taken in one call rather
// than a fault each as they are first written, which costs more than writing them. Memory past
// the first block is left to the large pages, so that room never filled is still never taken.
// False when the pages could not be taken at once (they then come a fault each, as before).
bool takeForFilling(void* start, std::size_t bytes);

} // namespace foundation
