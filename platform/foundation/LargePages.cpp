#include "platform/foundation/LargePages.h"

#include <sys/mman.h>

#include <cstdint>

namespace foundation {

void preferLargePages([[maybe_unused]] void* start, [[maybe_unused]] std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kBlock = std::uintptr_t{2} << 20;
    const auto first = (reinterpret_cast<std::uintptr_t>(start) + kBlock - 1) & ~(kBlock - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(start) + bytes) & ~(kBlock - 1);
    // A hint that cannot be taken changes nothing: the pages come as before.
    if (end > first) madvise(reinterpret_cast<void*>(first), end - first, MADV_HUGEPAGE);
#endif
}

} // namespace foundation
