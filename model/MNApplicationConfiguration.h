#pragma once
#include <cstdint>

// Posted on the default centre, with no user info, when the application mode changes.
inline constexpr const char* MNApplicationModeChangedNotification = "MNApplicationModeChangedNotification";

enum MNApplicationMode : long {
    MNApplicationModeStandard = 0,  // the user's own data, no partner
    MNApplicationModeCompanion = 1, // shows a partner's shared data, read-only
    MNApplicationModeSharing = 2,   // shares its own data with a partner
};

// The application mode, kept in user defaults and read afresh on every call.
class MNApplicationConfiguration {
public:
    MNApplicationConfiguration() = delete;

    // The stored mode; 0 when none is stored.
    static long mode();
    // Stores the mode at once; posts MNApplicationModeChangedNotification when it changed.
    static void setMode(long mode);
    static bool isCompanionMode();
    // Sharing counts only under an English locale.
    static bool isDataSharingToPartner();
};
