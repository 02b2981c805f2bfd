#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>

#include "platform/foundation/Folders.h"
#include "tests/support/TestEnvironment.h"

// A sanitizer brings its own operator new, and a second one does not link.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
#define MENOLIA_HEAP_COUNTED 0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer) || __has_feature(address_sanitizer)
#define MENOLIA_HEAP_COUNTED 0
#endif
#endif
#ifndef MENOLIA_HEAP_COUNTED
#define MENOLIA_HEAP_COUNTED 1
#endif

// The bytes this thread asks of the heap while `countingHeap` is set.
namespace {
thread_local bool countingHeap = false;
thread_local size_t heapAsked = 0;
} // namespace

#if MENOLIA_HEAP_COUNTED
void* operator new(std::size_t size) {
    if (countingHeap) heapAsked += size;
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#endif

namespace {

std::string everyByte(size_t size) {
    std::string text(size, '\0');
    for (size_t i = 0; i < size; ++i) text[i] = static_cast<char>(i * 7 % 256);
    return text;
}

// A file reads back byte for byte, NULs included, whatever its size; what is not a readable
// file reads as nothing; a file that does not know its size (of /proc) reads to its end.
TEST(ReadFileTest, AFileReadsBackWholeAndWhatIsNoFileReadsAsNothing) {
    testsupport::TempFolder folder;
    for (size_t size : {size_t{0}, size_t{1}, size_t{4095}, size_t{4096}, size_t{4097}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const auto file = folder.path() / ("file" + std::to_string(size));
        const std::string text = everyByte(size);
        std::ofstream(file, std::ios::binary) << text;
        const auto read = foundation::readFile(file);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, text);
    }
    EXPECT_FALSE(foundation::readFile(folder.path() / "missing"));
    EXPECT_FALSE(foundation::readFile(folder.path())) << "a folder";
    const auto status = foundation::readFile("/proc/self/status");
    ASSERT_TRUE(status);
    EXPECT_NE(status->find("\nPid:"), std::string::npos);
}

// The launch reads a dozen files: each is read into a string of its size, not through buffers
// that grow by doubling and are copied again, each a fresh piece of heap.
TEST(ReadFileTest, ReadingAFileAsksTheHeapForLittleMoreThanItsSize) {
    if (!MENOLIA_HEAP_COUNTED) GTEST_SKIP() << "the sanitizer's heap is not counted";
    testsupport::TempFolder folder;
    for (size_t size : {size_t{15000}, size_t{1} << 20}) {
        SCOPED_TRACE(size);
        const auto file = folder.path() / "file";
        std::ofstream(file, std::ios::binary) << everyByte(size);
        heapAsked = 0;
        countingHeap = true;
        const auto read = foundation::readFile(file);
        countingHeap = false;
        ASSERT_TRUE(read);
        EXPECT_EQ(read->size(), size);
        EXPECT_LT(heapAsked, size + size / 8 + 1024);
    }
}

} // namespace
