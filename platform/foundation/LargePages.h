#pragma once
// Memory that a task fills at once, many megabytes of it.

#include <cstddef>

namespace foundation {

// Asks the system to back the whole 2 MB blocks within [start, start + bytes) with large pages
// as they are first touched: one fault a block instead of one a 4 KB page, which is most of the
// cost of filling fresh memory, on a virtual machine above all. Only a hint; memory that is
// never touched is still never taken.
void preferLargePages(void* start, std::size_t bytes);

} // namespace foundation
