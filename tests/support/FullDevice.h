#pragma once
#include <cstdint>
#include <limits>

namespace testsupport {

// A device with only so many bytes free, for its lifetime. The program's file writes (those
// through foundation::writeAllToFile and SQLite's) succeed until that many bytes have been
// written, then write what still fits and fail with ENOSPC, as a full disk does; each layer's
// own handling of the failure runs. One at a time.
class FullDevice {
public:
    explicit FullDevice(std::uint64_t freeBytes = std::numeric_limits<std::uint64_t>::max());
    ~FullDevice();
    FullDevice(const FullDevice&) = delete;
    FullDevice& operator=(const FullDevice&) = delete;

    // Bytes written since the device was made.
    std::uint64_t written() const;
};

} // namespace testsupport
