#pragma once
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

// What the change delegates tell the rest of the application. Each is posted on the main loop,
// after the work in progress, with the posting delegate as object.
inline constexpr const char* MNCycleChangedNotification = "MNCycleChangedNotification";
inline constexpr const char* MNCurrentCycleChangedNotification = "MNCurrentCycleChangedNotification";
inline constexpr const char* MNNextCycleChangedNotification = "MNNextCycleChangedNotification";
inline constexpr const char* MNManualOvulationChangedNotification = "MNManualOvulationChangedNotification";
inline constexpr const char* MNDefaultCycleSettingChangedNotification = "MNDefaultCycleSettingChangedNotification";
inline constexpr const char* MNDefaultOvulationSettingChangedNotification =
    "MNDefaultOvulationSettingChangedNotification";
// User info {"id": the method's id, "on": boolean}.
inline constexpr const char* MNTTCMethodStateChangedNotification = "MNTTCMethodStateChangedNotification";
// Posted on the main loop after the TTC updater stored new ovulation results; the updater is its
// object.
inline constexpr const char* MNOvulationsChangedNotification = "MNOvulationsChangedNotification";
// Posted by the health store's import, without object, at the start of a read pass after an
// earlier pass saved imported data.
inline constexpr const char* MNSavedReadDataFromHealthKitNotification = "MNSavedReadDataFromHealthKitNotification";
// Catalogue changes, posted by the catalogue editors: a saved entry or a changed hidden flag
// (no user info), and a deletion with the deleted entry's former key under "symptomIDKey",
// "moodIDKey" or "pillIDKey".
inline constexpr const char* MNSymptomDidUpdate = "MNSymptomDidUpdate";
inline constexpr const char* MNMoodDidUpdate = "MNMoodDidUpdate";
inline constexpr const char* MNPillDidUpdate = "MNPillDidUpdate";
inline constexpr const char* MNCustomSymptomDidRemove = "MNCustomSymptomDidRemove";
inline constexpr const char* CustomMoodDidRemove = "CustomMoodDidRemove";
inline constexpr const char* MNPillDidRemove = "MNPillDidRemove";

namespace model_notifications {

// Posts now, on the calling thread, with `sender` as object.
template <typename Sender>
void post(const std::string& name, Sender* sender, nlohmann::json userInfo = nullptr) {
    foundation::NotificationCenter::defaultCenter().post(name, std::move(userInfo), sender);
}

// Queues the post to the main loop. `keepAlive` holds the sender until the post is made (a
// delegate may be replaced before the loop gets to it); it may be empty.
template <typename Sender>
void postOnMain(const std::string& name, Sender* sender, std::shared_ptr<const void> keepAlive,
                nlohmann::json userInfo = nullptr) {
    foundation::dispatchMain([name, sender, keepAlive = std::move(keepAlive), userInfo = std::move(userInfo)] {
        post(name, sender, userInfo);
    });
}

} // namespace model_notifications
