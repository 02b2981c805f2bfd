#include "platform/foundation/LargePages.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include <gtest/gtest.h>

namespace {

long faultsOfThisThread() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

// Memory taken for filling is written without a fault a 4 KB page, whatever its size and
// wherever it starts; what lies past the first whole 2 MB block is not taken.
TEST(LargePagesTest, MemoryTakenForFillingIsWrittenWithoutAFaultAPage) {
    constexpr std::size_t kPage = 4096, kBlock = std::size_t{2} << 20;
    struct Case {
        const char* name;
        std::size_t offset; // from a block's start
        std::size_t bytes;
    };
    const Case cases[] = {
        {"a small buffer", 16, 64 * 1024},
        {"a megabyte", 16, 1 << 20},
        {"a megabyte across a block's edge", kBlock - (512 << 10) + 16, 1 << 20},
        {"almost a block", 4096 + 16, kBlock - 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh memory, as a large buffer of the heap is: two blocks of room on a block's edge.
        const std::size_t mapped = 3 * kBlock;
        void* raw = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(raw, MAP_FAILED);
        const auto aligned = (reinterpret_cast<std::uintptr_t>(raw) + kBlock - 1) & ~(kBlock - 1);
        char* start = reinterpret_cast<char*>(aligned + c.offset);
        // The front up to the first whole block: the buffer's own pages that no large page backs.
        const auto firstBlock = (aligned + c.offset + kBlock - 1) & ~(kBlock - 1);
        const std::size_t front = std::min<std::size_t>(c.bytes, firstBlock - (aligned + c.offset));

        EXPECT_TRUE(foundation::takeForFilling(start, c.bytes));
        const long before = faultsOfThisThread();
        std::memset(start, 'x', front);
        const long faults = faultsOfThisThread() - before;
        EXPECT_LE(faults, 2) << "writing " << front / kPage << " pages";
        if (c.bytes > front) {
            const long beforeRest = faultsOfThisThread();
            start[front] = 'x';
            EXPECT_GE(faultsOfThisThread() - beforeRest, 1) << "the first block was taken too";
        }
        munmap(raw, mapped);
    }
}

} // namespace
