#include "platform/foundation/LargePages.h"

#include <sys/mman.h>

#include <algorithm>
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

bool takeForFilling(void* start, std::size_t bytes) {
    preferLargePages(start, bytes);
#ifdef MADV_POPULATE_WRITE
    constexpr std::uintptr_t kBlock = std::uintptr_t{2} << 20, kPage = 4096;
    const auto begin = reinterpret_cast<std::uintptr_t>(start);
    const auto firstBlock = (begin + kBlock - 1) & ~(kBlock - 1);
    // The pages wholly or partly in front of the first block. Taking a page changes none of its
    // bytes, so the one the buffer starts in may hold what lies before it.
    const auto first = begin & ~(kPage - 1);
    const auto end = (std::min(begin + bytes, firstBlock) + kPage - 1) & ~(kPage - 1);
    return end <= first || madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE) == 0;
#else
    return false;
#endif
}

} // namespace foundation
