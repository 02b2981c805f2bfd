#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "community/service/MNGroupCategory.h"
#include "community/service/MNSymptomGroup.h"
#include "online/MNServiceTask.h"
#include "online/MNServiceVersionUpdateStatus.h"
#include "online/MNWebService.h"
#include "platform/foundation/NotificationCenter.h"
#include "shell/MNFaq.h"

// Posted on the default centre, object the service, no user info, at every status change of
// the list (also to the same value).
inline constexpr const char* MNMyGroupsStatusChangedNotification = "MNMyGroupsStatusChangedNotification";
inline constexpr const char* MNBlockedGroupsStatusChangedNotification = "MNBlockedGroupsStatusChangedNotification";
inline constexpr const char* MNGroupCategoriesStatusChangedNotification = "MNGroupCategoriesStatusChangedNotification";
inline constexpr const char* MNPremiumGroupCategoriesStatusChangedNotification =
    "MNPremiumGroupCategoriesStatusChangedNotification";
// The same for the two checks.
inline constexpr const char* MNSocialServiceStatusChangedNotification = "MNSocialServiceStatusChangedNotification";
inline constexpr const char* MNSocialServiceVersionUpdateStatusChangedNotification =
    "MNSocialServiceVersionUpdateStatusChangedNotification";
// Posted by the group operations after a join, leave, block or unblock; the service then
// fetches the joined and the blocked groups again.
inline constexpr const char* MNServiceManagerDidJoinSymptomGroupNotification =
    "MNServiceManagerDidJoinSymptomGroupNotification";
inline constexpr const char* MNServiceManagerDidLeaveSymptomGroupNotification =
    "MNServiceManagerDidLeaveSymptomGroupNotification";
inline constexpr const char* MNServiceManagerDidBlockGroupNotification = "MNServiceManagerDidBlockGroupNotification";
inline constexpr const char* MNServiceManagerDidUnblockGroupNotification =
    "MNServiceManagerDidUnblockGroupNotification";

// User defaults of the community screens.
inline constexpr const char* hasShownChatOnboardMessageKey = "hasShownChatOnboardMessageKey";
inline constexpr const char* hasShownFollowingOnboardMessageKey = "hasShownFollowingOnboardMessageKey";
inline constexpr const char* hasShownGroupOnboardMessageKey = "hasShownGroupOnboardMessageKey";
// "type:id" -> true where automatic scrolling is off for that item.
inline constexpr const char* DisabledAutoScrollForPostsKey = "DisabledAutoScrollForPosts";

// The state of one cached list.
enum MNGroupListStatus : std::uint64_t {
    MNGroupListStatusNone = 0, // never fetched, or cleared
    MNGroupListStatusLoading = 1,
    MNGroupListStatusLoaded = 2,
    MNGroupListStatusFailed = 3,
};

// The two TTC group lists a chart may be shared to.
struct MNTTCGroups {
    MNSymptomGroup defaultGroup;
    std::vector<MNSymptomGroup> groups;
};

// The client of the community REST service, one for the process. It caches four lists (the
// groups the user joined and blocked, the group categories and the premium ones) with a status
// each, refreshes the first two after every join, leave, block or unblock and clears them at
// logout; it fetches the TTC groups, checks the service's status and version, and keeps the
// onboarding and auto-scroll settings of the community screens.
//
// Everything runs on the main loop, where the web service calls back. The six statuses are
// guarded by a lock and may be read from any thread; the lists and the rest are main-loop only.
// Every request follows the conventions of MNSocialRequest.
class MNSocialService {
public:
    using Failure = MNWebService::Failure;

    static MNSocialService& sharedService();

    // ---- Life ---------------------------------------------------------------------------------
    // A second start without stop does nothing. Outside an English locale, with the community
    // tab hidden or in companion mode the service counts as started but observes nothing.
    void start();
    // Stops observing and cancels every running request; lists and statuses stay.
    void stop();
    bool started() const { return started_; }
    // Whether start registered the observers.
    bool observing() const { return !observers_.empty(); }

    void accountStatusChanged(const foundation::Notification& notification);
    void didUpdateGroups(const foundation::Notification& notification);

    // ---- Cached lists -------------------------------------------------------------------------
    // Each starts its fetch, cancelling one still running for the same list.
    void fetchMyGroups();
    void fetchBlockedGroups();
    void fetchGroupCategories();
    void fetchPremiumGroupCategories();
    // Clearing also cancels the list's fetch, so that a late reply cannot bring back the
    // previous user's groups.
    void clearGroups();
    void clearCategories();
    void clearPremiumCategories();

    // None unless the status is 2.
    const std::optional<std::vector<MNSymptomGroup>>& myGroups() const { return myGroupsCache_.list; }
    const std::optional<std::vector<MNSymptomGroup>>& blockedGroups() const { return blockedGroupsCache_.list; }
    const std::optional<std::vector<MNGroupCategory>>& groupCategories() const { return groupCategoriesCache_.list; }
    const std::optional<std::vector<MNGroupCategory>>& premiumGroupCategories() const {
        return premiumCategoriesCache_.list;
    }
    std::uint64_t myGroupsStatus() const;
    std::uint64_t blockedGroupsStatus() const;
    std::uint64_t groupCategoriesStatus() const;
    std::uint64_t premiumGroupCategoriesStatus() const;

    // Exact comparison of the id texts; no while the list is none.
    bool hasJoinedGroupWithID(const std::string& groupID) const;
    bool hasBlockedGroupWithID(const std::string& groupID) const;

    // ---- TTC groups ---------------------------------------------------------------------------
    std::shared_ptr<MNServiceTask> fetchTTCGroupOnCompletion(std::function<void(const MNSymptomGroup&)> completion,
                                                             Failure failure);
    std::shared_ptr<MNServiceTask> fetchTTCGroupsOnCompletion(std::function<void(const MNTTCGroups&)> completion,
                                                              Failure failure);

    // ---- Questions ------------------------------------------------------------------------------
    // The frequently asked questions in a language ("en"), from the installed environment's
    // API address, in the order the service sends them. Entries that are not objects with a
    // "faq" object are left out; a reply that is not a list is a failure. Without an installed
    // environment the failure comes at once (on the main loop).
    std::shared_ptr<MNServiceTask> getFAQsForLanguage(const std::string& language,
                                                      std::function<void(const std::vector<MNFaq>&)> completion,
                                                      Failure failure);

    // ---- Service checks -----------------------------------------------------------------------
    // The status document ("<bucket>-status/service_status.json") and the service description
    // ("<bucket>-social-service/service_desc_for_ios_varenta.json") on the storage host.
    void checkServiceStatus();
    void checkServiceVersionUpdate();
    std::uint64_t serviceStatus() const;
    const std::optional<std::string>& serviceStatusMessage() const { return serviceStatusMessage_; }
    std::uint64_t serviceVersionUpdateStatus() const;
    const std::optional<nlohmann::json>& versionUpdateDescription() const { return versionUpdateDescription_; }
    // The installed configuration's bucket; "" without one.
    std::string bucket() const;

    // ---- Running requests ---------------------------------------------------------------------
    // Setting one cancels the request it held; none cancels and clears.
    const std::shared_ptr<MNServiceTask>& getServiceStatusTask() const { return getServiceStatusTask_; }
    void setGetServiceStatusTask(std::shared_ptr<MNServiceTask> task);
    const std::shared_ptr<MNServiceTask>& getServiceUpdateTask() const { return getServiceUpdateTask_; }
    void setGetServiceUpdateTask(std::shared_ptr<MNServiceTask> task);
    const std::shared_ptr<MNServiceTask>& fetchCategoriesTask() const { return fetchCategoriesTask_; }
    void setFetchCategoriesTask(std::shared_ptr<MNServiceTask> task);
    const std::shared_ptr<MNServiceTask>& fetchPremiumCategoriesTask() const { return fetchPremiumCategoriesTask_; }
    void setFetchPremiumCategoriesTask(std::shared_ptr<MNServiceTask> task);
    const std::shared_ptr<MNServiceTask>& fetchMyGroupsTask() const { return fetchMyGroupsTask_; }
    void setFetchMyGroupsTask(std::shared_ptr<MNServiceTask> task);
    const std::shared_ptr<MNServiceTask>& fetchBlockedGroupsTask() const { return fetchBlockedGroupsTask_; }
    void setFetchBlockedGroupsTask(std::shared_ptr<MNServiceTask> task);

    // ---- Settings (user defaults, read at every call) -----------------------------------------
    bool hasShownChatOnboardMessage() const;
    void setHasShownChatOnboardMessage(bool shown);
    bool hasShownFollowingOnboardMessage() const;
    void setHasShownFollowingOnboardMessage(bool shown);
    bool hasShownGroupOnboardMessage() const;
    void setHasShownGroupOnboardMessage(bool shown);

    // Items are told apart by type ("post", "answer", "comment") and id.
    bool disabledAutoScrollForItemType(const std::string& type, const std::string& itemID) const;
    bool disabledAutoScrollForPostID(const std::string& postID) const;
    bool disabledAutoScrollForAnswerID(const std::string& answerID) const;
    bool disabledAutoScrollForCommentID(const std::string& commentID) const;
    void disableAutoScroll(bool disabled, const std::string& type, const std::string& itemID);
    void disableAutoScrollForPostID(bool disabled, const std::string& postID);
    void disableAutoScrollForAnswerID(bool disabled, const std::string& answerID);
    void disableAutoScrollForCommentID(bool disabled, const std::string& commentID);

    MNSocialService(const MNSocialService&) = delete;
    MNSocialService& operator=(const MNSocialService&) = delete;

private:
    MNSocialService() = default;

    template <class Record>
    struct CachedList {
        std::optional<std::vector<Record>> list;
        std::uint64_t status = MNGroupListStatusNone;
        const char* path;
        const char* entryKey;
        const char* notification;
    };
    template <class Record>
    void fetchList(CachedList<Record>& cache, void (MNSocialService::*setTask)(std::shared_ptr<MNServiceTask>));
    template <class Record>
    void clearList(CachedList<Record>& cache);
    template <class Record>
    std::uint64_t statusOf(const CachedList<Record>& cache) const;
    template <class Record>
    void setStatus(CachedList<Record>& cache, std::uint64_t status);
    void post(const char* name);
    static void replaceTask(std::shared_ptr<MNServiceTask>& field, std::shared_ptr<MNServiceTask> task);
    // The storage host's address of a document of the installed environment; "" without one.
    std::string storageAddress(const std::string& document) const;

    bool started_ = false;
    std::vector<foundation::ObserverToken> observers_;

    mutable std::mutex statusMutex_;
    CachedList<MNSymptomGroup> myGroupsCache_{{}, 0, "api/v2/groups/mine.json?max_post_types_group=%d", "group",
                                              MNMyGroupsStatusChangedNotification};
    CachedList<MNSymptomGroup> blockedGroupsCache_{{}, 0, "api/v2/groups/blocked.json?max_post_types_group=%d",
                                                   "group", MNBlockedGroupsStatusChangedNotification};
    CachedList<MNGroupCategory> groupCategoriesCache_{{}, 0, "api/v2/group_categories.json", "group_category",
                                                      MNGroupCategoriesStatusChangedNotification};
    CachedList<MNGroupCategory> premiumCategoriesCache_{{}, 0, "api/v2/group_categories/premium.json",
                                                        "group_category",
                                                        MNPremiumGroupCategoriesStatusChangedNotification};

    std::uint64_t serviceStatus_ = 0;
    std::optional<std::string> serviceStatusMessage_;
    std::uint64_t serviceVersionUpdateStatus_ = MNServiceVersionUpdateStatusNone;
    std::optional<nlohmann::json> versionUpdateDescription_;

    std::shared_ptr<MNServiceTask> getServiceStatusTask_;
    std::shared_ptr<MNServiceTask> getServiceUpdateTask_;
    std::shared_ptr<MNServiceTask> fetchCategoriesTask_;
    std::shared_ptr<MNServiceTask> fetchPremiumCategoriesTask_;
    std::shared_ptr<MNServiceTask> fetchMyGroupsTask_;
    std::shared_ptr<MNServiceTask> fetchBlockedGroupsTask_;
};
