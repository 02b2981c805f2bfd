#pragma once

// Posted on the main queue after the watch link saved a period event, or a daily note, that the
// watch sent; the screens that show periods or notes redraw on them.
inline constexpr const char* MNWatchAppInitiatedPeriodUpdateNotification = "MNWatchAppInitiatedPeriodUpdateNotification";
inline constexpr const char* MNWatchAppInitiatedNoteUpdateNotification = "MNWatchAppInitiatedNoteUpdateNotification";
