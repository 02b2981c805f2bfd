/*
 * Simulates a disk that fills up by putting limited versions of the write calls under the
 * foundation layer and SQLite's unix file layer. Both draw on one shared byte budget through
 * take(), pass what fits to the real call and count what it wrote. The state is global because the
 * hooks are plain function pointers, so two devices cannot overlap.
 */
#include "tests/support/FullDevice.h"

#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "platform/foundation/Folders.h"

namespace testsupport {
namespace {

std::atomic<std::uint64_t> freeBytes{0};
std::atomic<std::uint64_t> writtenBytes{0};

// How much of `size` fits; none sets errno to ENOSPC.
std::size_t take(std::size_t size) {
    // With 10 bytes free, two requests for 8 get 8 and then 2, and a third gets 0 with ENOSPC.
    // When another thread changes the budget in between, the exchange reloads left and the grant
    // is worked out again.
    std::uint64_t left = freeBytes.load();
    std::uint64_t granted;
    do {
        granted = std::min<std::uint64_t>(left, size);
    } while (!freeBytes.compare_exchange_weak(left, left - granted));
    if (granted == 0 && size > 0) errno = ENOSPC;
    return static_cast<std::size_t>(granted);
}

long foundationWrite(int fd, const void* data, std::size_t size) {
    const std::size_t fits = take(size);
    if (fits == 0 && size > 0) return -1;
    // A partial grant returns a short count, as a real write may; the caller meets ENOSPC when it
    // tries the rest.
    const ssize_t n = ::write(fd, data, fits);
    if (n > 0) writtenBytes += static_cast<std::uint64_t>(n);
    return n;
}

// SQLite's own system calls, as its unix file layer names them.
using Write = ssize_t (*)(int, const void*, size_t);
using PWrite = ssize_t (*)(int, const void*, size_t, off_t);
using PWrite64 = ssize_t (*)(int, const void*, size_t, off64_t);
Write sqliteWrite = nullptr;
PWrite sqlitePWrite = nullptr;
PWrite64 sqlitePWrite64 = nullptr;

// One body for the three signatures: the offset pack is empty for write and holds the position for
// the other two.
template <typename Call, typename... Offset>
ssize_t limited(Call call, int fd, const void* data, size_t size, Offset... offset) {
    const std::size_t fits = take(size);
    if (fits == 0 && size > 0) return -1;
    const ssize_t n = call(fd, data, fits, offset...);
    if (n > 0) writtenBytes += static_cast<std::uint64_t>(n);
    return n;
}
ssize_t limitedWrite(int fd, const void* data, size_t size) { return limited(sqliteWrite, fd, data, size); }
ssize_t limitedPWrite(int fd, const void* data, size_t size, off_t at) {
    return limited(sqlitePWrite, fd, data, size, at);
}
ssize_t limitedPWrite64(int fd, const void* data, size_t size, off64_t at) {
    return limited(sqlitePWrite64, fd, data, size, at);
}

template <typename Call>
void replace(sqlite3_vfs* vfs, const char* name, Call& original, Call stand) {
    // The original is saved before the swap because the limited call forwards to it. A call this
    // build of SQLite lacks is null and stays unreplaced.
    original = reinterpret_cast<Call>(vfs->xGetSystemCall(vfs, name));
    if (original) vfs->xSetSystemCall(vfs, name, reinterpret_cast<sqlite3_syscall_ptr>(stand));
}

} // namespace

FullDevice::FullDevice(std::uint64_t bytes) {
    // The budget is set before the hooks go in, so no write is measured against an old one.
    freeBytes = bytes;
    writtenBytes = 0;
    foundation::setWriteCallForTesting(&foundationWrite);
    if (sqlite3_vfs* vfs = sqlite3_vfs_find("unix")) {
        replace(vfs, "write", sqliteWrite, &limitedWrite);
        replace(vfs, "pwrite", sqlitePWrite, &limitedPWrite);
        replace(vfs, "pwrite64", sqlitePWrite64, &limitedPWrite64);
    }
}

FullDevice::~FullDevice() {
    if (sqlite3_vfs* vfs = sqlite3_vfs_find("unix")) {
        // A null pointer makes SQLite restore its default for that call.
        for (const char* name : {"write", "pwrite", "pwrite64"}) vfs->xSetSystemCall(vfs, name, nullptr);
    }
    foundation::setWriteCallForTesting(nullptr);
}

std::uint64_t FullDevice::written() const { return writtenBytes.load(); }

} // namespace testsupport
