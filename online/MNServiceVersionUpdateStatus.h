#pragma once
#include <cstdint>

// Whether a service (the backup service, the community service) has announced a newer version
// than the one this program speaks.
enum MNServiceVersionUpdateStatus : std::uint64_t {
    MNServiceVersionUpdateStatusNone = 0,      // no newer service version known
    MNServiceVersionUpdateStatusAvailable = 1, // a newer one announced
};
