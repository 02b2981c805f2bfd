#pragma once
#include <cstdint>
#include <string>

// The signed-in user's profile as the account service keeps it. So far what the home screen
// reads; the account issue adds the rest of the record.
struct MNUserInfo {
    // 0 standard account, 1 partner invitation not yet accepted, 2 companion.
    std::uint64_t companionStatus = 0;
};
