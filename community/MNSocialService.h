#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "community/service/MNAnswer.h"
#include "community/service/MNComment.h"
#include "community/service/MNConversation.h"
#include "community/service/MNFeed.h"
#include "community/service/MNGroupCategory.h"
#include "community/service/MNPost.h"
#include "community/service/MNSocialReplies.h"
#include "community/service/MNSymptomGroup.h"
#include "online/MNUserInfo.h"
#include "platform/foundation/Date.h"
#include "online/MNServiceTask.h"
#include "online/MNServiceVersionUpdateStatus.h"
#include "online/MNWebService.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "community/MNFaq.h"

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

    // ---- Requests of the community service --------------------------------------------------
    // Each sends one request and returns its task; the failure gets the web service's error
    // unchanged, a cancelled task calls neither block. Ids go into the path escaped; a missing
    // text (title, content, suggestion, e-mails) is sent as the empty text. A media item holds
    // a text "name" and a whole "file_size" (a number or a text of digits); any other fails at
    // once (URLErrorDomain, URLErrorBadURL) and sends nothing.
    using Task = std::shared_ptr<MNServiceTask>;
    using RawCompletion = MNWebService::JSONCompletion;
    template <class Record>
    using RecordCompletion = std::function<void(const Record&)>;
    template <class Record>
    using ListCompletion = std::function<void(const std::vector<Record>&)>;
    template <class Record>
    using PageCompletion = std::function<void(const MNSocialPage<Record>&)>;
    using FlagCompletion = std::function<void(bool)>;
    using DoneCompletion = std::function<void()>;
    using Text = std::optional<std::string>;
    using MediaItem = std::optional<nlohmann::json>;

    // Groups. Join, leave, block and unblock post their notification (object the service, user
    // info {"symptomGroup": the reply's group object}) before the completion runs.
    Task fetchGroupsWithCategoryID(const std::string& categoryID, ListCompletion<MNSymptomGroup> completion,
                                   Failure failure);
    Task followGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion, Failure failure);
    Task unfollowGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion, Failure failure);
    Task blockGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion, Failure failure);
    Task unblockGroupWithID(const std::string& groupID, RecordCompletion<MNSymptomGroup> completion, Failure failure);
    Task applyModeratorForGroupWithID(const std::string& groupID, RawCompletion completion, Failure failure);
    Task getRelatedPostsWithText(const std::string& text, const std::string& groupID, bool allGroups, int page,
                                 RawCompletion completion, Failure failure);
    Task getRelatedPostsWithText(const std::string& text, const std::string& groupID, int page,
                                 RawCompletion completion, Failure failure);

    // Posts.
    Task fetchPostsForGroupID(const std::string& groupID, const Text& maxDate, PageCompletion<MNPost> completion,
                              Failure failure);
    Task getPostWithID(const std::string& postID, RecordCompletion<MNPost> completion, Failure failure);
    Task addPostForGroupID(const std::string& groupID, const Text& title, int type, const MediaItem& mediaItem,
                           RecordCompletion<MNPost> completion, Failure failure);
    Task editPostsWithID(const std::string& postID, const std::string& groupID, const Text& content,
                         RecordCompletion<MNPost> completion, Failure failure);
    Task deletePostWithID(const std::string& postID, DoneCompletion completion, Failure failure);
    Task getFollowStatusForPostWithID(const std::string& postID, FlagCompletion completion, Failure failure);
    Task followPostWithID(const std::string& postID, RawCompletion completion, Failure failure);
    Task unfollowPostWithID(const std::string& postID, RawCompletion completion, Failure failure);
    Task followChatsOfPostWithID(const std::string& postID, RawCompletion completion, Failure failure);
    Task markAsAnsweredPostID(const std::string& postID, RecordCompletion<MNPost> completion, Failure failure);
    Task markAsUnansweredPostID(const std::string& postID, RecordCompletion<MNPost> completion, Failure failure);
    Task joinPostWithID(const std::string& postID, RawCompletion completion, Failure failure);
    Task leavePostWithID(const std::string& postID, RawCompletion completion, Failure failure);
    Task fetchedBlockedUsersForPostWithID(const std::string& postID, RawCompletion completion, Failure failure);
    // The guidelines screen reads the "guideline" object's "body".
    Task getCommunityGuidelines(RawCompletion completion, Failure failure);

    // Answers. Without a date neither the date nor the vote count is asked.
    Task fetchAnswersForPostID(const std::string& postID, const Text& maxDate, std::int64_t maxHelpfulVotesCount,
                               PageCompletion<MNAnswer> completion, Failure failure);
    Task getAnswerWithID(const std::string& answerID, RecordCompletion<MNAnswer> completion, Failure failure);
    Task addAnswerForPostWithID(const std::string& postID, const Text& content, const MediaItem& mediaItem,
                                RecordCompletion<MNAnswer> completion, Failure failure);
    Task editAnswerWithID(const std::string& answerID, const std::string& postID, const Text& content,
                          RecordCompletion<MNAnswer> completion, Failure failure);
    Task deleteAnswerWithID(const std::string& answerID, DoneCompletion completion, Failure failure);
    Task followChatsOfAnswerWithID(const std::string& answerID, RawCompletion completion, Failure failure);
    Task markAsAnsweredAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion, Failure failure);
    Task markAsUnansweredAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion, Failure failure);
    Task chooseAsBestAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion, Failure failure);
    Task removeAsBestAnswerID(const std::string& answerID, RecordCompletion<MNAnswer> completion, Failure failure);
    Task fetchedBlockedUsersForAnswerWithID(const std::string& answerID, RawCompletion completion, Failure failure);
    Task fetchedAllowedUsersForAnswerWithID(const std::string& answerID, RawCompletion completion, Failure failure);
    Task joinAnswerWithID(const std::string& answerID, RawCompletion completion, Failure failure);
    Task leaveAnswerWithID(const std::string& answerID, RawCompletion completion, Failure failure);

    // Comments.
    Task fetchCommentsForPostWithID(const std::string& postID, const Text& maxDate,
                                    PageCompletion<MNComment> completion, Failure failure);
    Task getCommentWithID(const std::string& commentID, RecordCompletion<MNComment> completion, Failure failure);
    Task addCommentForPostWithID(const std::string& postID, const Text& content, const MediaItem& mediaItem,
                                 RecordCompletion<MNComment> completion, Failure failure);
    Task editCommentWithID(const std::string& commentID, const std::string& postID, const Text& content,
                           RecordCompletion<MNComment> completion, Failure failure);
    Task deleteCommentWithID(const std::string& commentID, DoneCompletion completion, Failure failure);
    Task followChatsOfCommentWithID(const std::string& commentID, RawCompletion completion, Failure failure);
    Task markAsAnsweredCommentID(const std::string& commentID, RecordCompletion<MNComment> completion,
                                 Failure failure);
    Task markAsUnansweredCommentID(const std::string& commentID, RecordCompletion<MNComment> completion,
                                   Failure failure);
    Task fetchedBlockedUsersForCommentWithID(const std::string& commentID, RawCompletion completion, Failure failure);
    Task fetchedAllowedUsersForCommentWithID(const std::string& commentID, RawCompletion completion, Failure failure);
    Task joinCommentWithID(const std::string& commentID, RawCompletion completion, Failure failure);
    Task leaveCommentWithID(const std::string& commentID, RawCompletion completion, Failure failure);

    // Conversations: the reply threads under a post, an answer or a comment.
    Task fetchConversationsForPostID(const std::string& postID, ListCompletion<MNConversation> completion,
                                     Failure failure);
    Task fetchConversationsForAnswerID(const std::string& answerID, ListCompletion<MNConversation> completion,
                                       Failure failure);
    Task fetchConversationsForCommentID(const std::string& commentID, ListCompletion<MNConversation> completion,
                                        Failure failure);
    Task fetchConversationsForUserID(const std::string& userID, const Text& maxDate,
                                     PageCompletion<MNConversation> completion, Failure failure);
    Task getConversationWithID(const std::string& conversationID, RecordCompletion<MNConversation> completion,
                               Failure failure);
    Task addConversationForPostID(const std::string& postID, const Text& content, const MediaItem& mediaItem,
                                  RecordCompletion<MNConversation> completion, Failure failure);
    Task addConversationForAnswerID(const std::string& answerID, const Text& content, const MediaItem& mediaItem,
                                    RecordCompletion<MNConversation> completion, Failure failure);
    Task addConversationForCommentID(const std::string& commentID, const Text& content, const MediaItem& mediaItem,
                                     RecordCompletion<MNConversation> completion, Failure failure);
    Task editConversationWithIDForPostID(const std::string& conversationID, const std::string& postID,
                                         const Text& content, RecordCompletion<MNConversation> completion,
                                         Failure failure);
    Task editConversationWithIDForAnswerID(const std::string& conversationID, const std::string& answerID,
                                           const Text& content, RecordCompletion<MNConversation> completion,
                                           Failure failure);
    Task editConversationWithIDForCommentID(const std::string& conversationID, const std::string& commentID,
                                            const Text& content, RecordCompletion<MNConversation> completion,
                                            Failure failure);
    Task deleteConversationWithID(const std::string& conversationID, DoneCompletion completion, Failure failure);

    // Votes ("up_vote" when helpful, else "down_vote"), moderation and reports.
    Task addVoteForPostWithID(const std::string& postID, bool hepful, RawCompletion completion, Failure failure);
    Task addVoteForAnswerWithID(const std::string& answerID, bool hepful, RawCompletion completion, Failure failure);
    Task addVoteForCommentWithID(const std::string& commentID, bool hepful, RawCompletion completion,
                                 Failure failure);
    Task addVoteForConversationWithID(const std::string& conversationID, bool hepful, RawCompletion completion,
                                      Failure failure);
    Task getModerationStatusForPostWithID(const std::string& postID, FlagCompletion completion, Failure failure);
    Task getModerationStatusForAnswerWithID(const std::string& answerID, FlagCompletion completion, Failure failure);
    Task getModerationStatusForCommentWithID(const std::string& commentID, FlagCompletion completion,
                                             Failure failure);
    Task getModerationStatusForConversationWithID(const std::string& conversationID, FlagCompletion completion,
                                                  Failure failure);
    // The reason is the "reason" entry of `otherInfo`, sent only when there is one.
    Task reportModerationForPostWithID(const std::string& postID, int moderationType, const nlohmann::json& otherInfo,
                                       RawCompletion completion, Failure failure);
    Task reportModerationForAnswerWithID(const std::string& answerID, int moderationType,
                                         const nlohmann::json& otherInfo, RawCompletion completion, Failure failure);
    Task reportModerationForCommentWithID(const std::string& commentID, int moderationType,
                                          const nlohmann::json& otherInfo, RawCompletion completion, Failure failure);
    Task reportModerationForConversationWithID(const std::string& conversationID, int moderationType,
                                               const nlohmann::json& otherInfo, RawCompletion completion,
                                               Failure failure);
    // The message is sent only when given.
    Task reportAbuseForPostWithID(const std::string& postID, int abuseType, const Text& message,
                                  RawCompletion completion, Failure failure);
    Task reportAbuseForAnswerWithID(const std::string& answerID, int abuseType, const Text& message,
                                    RawCompletion completion, Failure failure);
    Task reportAbuseForCommentWithID(const std::string& commentID, int abuseType, const Text& message,
                                     RawCompletion completion, Failure failure);
    Task reportAbuseForConversationWithID(const std::string& conversationID, int abuseType, const Text& message,
                                          RawCompletion completion, Failure failure);

    // Suggestions: a page of answers without a next date; more may come when 30 or more came.
    Task fetchSuggestionsWithMaxDate(const foundation::OptionalDate& maxDate, PageCompletion<MNAnswer> completion,
                                     Failure failure);
    Task addSuggestion(const Text& suggestion, RecordCompletion<MNAnswer> completion, Failure failure);

    // Feeds and notifications of the signed-in user. The following feed leaves out content
    // type 5; the chats feed keeps only types below 9 other than 5.
    Task fetchFollowingFeedWithMaxDate(const Text& maxDate, PageCompletion<MNFeed> completion, Failure failure);
    Task fetchChatsFeedWithMaxDate(const Text& maxDate, PageCompletion<MNFeed> completion, Failure failure);
    Task unsubscribeFromChatsFeedWithEntry(const MNFeed& entry, DoneCompletion completion, Failure failure);
    Task getHelpfulPostsOnCompletion(std::function<void(const MNFeedGroups&)> completion, Failure failure);
    Task fetchNotificationsOncompletion(RawCompletion completion, Failure failure);

    // Users.
    Task fetchUserProfileWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion, Failure failure);
    Task fetchAnswersFeedForUserID(const std::string& userID, ListCompletion<MNFeed> completion, Failure failure);
    Task getFollowersForUserWithID(const std::string& userID, ListCompletion<MNUserInfo> completion, Failure failure);
    Task getFollowingForUserWithID(const std::string& userID, ListCompletion<MNUserInfo> completion, Failure failure);
    Task followUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion, Failure failure);
    Task unfollowUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion, Failure failure);
    Task blockUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion, Failure failure);
    Task unblockUserWithID(const std::string& userID, RecordCompletion<MNUserInfo> completion, Failure failure);
    Task getBlockedUsersOnCompletion(ListCompletion<MNUserInfo> completion, Failure failure);
    Task getBlockedUsersOfUserID(const std::string& userID, RawCompletion completion, Failure failure);
    Task getRelationshipWithID(const std::string& userID, RawCompletion completion, Failure failure);
    Task searchFriendWithName(const std::string& name, ListCompletion<MNUserInfo> completion, Failure failure);
    // The e-mails value is sent in its text form (a text as it stands); none as the empty text.
    Task searchFriendsWithEmails(const nlohmann::json& emails, ListCompletion<MNUserInfo> completion, Failure failure);
    Task inviteFriendsWithEmails(const nlohmann::json& emails, DoneCompletion completion, Failure failure);

    // Frequently asked questions (besides getFAQsForLanguage).
    Task getQuestionFAQ(RawCompletion completion, Failure failure);
    Task getClosedPostsFAQ(RawCompletion completion, Failure failure);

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
        // Under the service's statusMutex_ (statusOf, setStatus), where the analysis does not
        // follow it: the list comes by reference.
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
    // A group operation: the group, its notification, then the completion.
    Task membership(const char* format, const char* notification, const std::string& groupID,
                    RecordCompletion<MNSymptomGroup> completion, Failure failure);
    static void replaceTask(std::shared_ptr<MNServiceTask>& field, std::shared_ptr<MNServiceTask> task);
    // The storage host's address of a document of the installed environment; "" without one.
    std::string storageAddress(const std::string& document) const;

    bool started_ = false;
    std::vector<foundation::ObserverToken> observers_;

    // Guards the statuses: the lists' own and the two below.
    mutable foundation::Mutex statusMutex_;
    CachedList<MNSymptomGroup> myGroupsCache_{{}, 0, "api/v2/groups/mine.json?max_post_types_group=%d", "group",
                                              MNMyGroupsStatusChangedNotification};
    CachedList<MNSymptomGroup> blockedGroupsCache_{{}, 0, "api/v2/groups/blocked.json?max_post_types_group=%d",
                                                   "group", MNBlockedGroupsStatusChangedNotification};
    CachedList<MNGroupCategory> groupCategoriesCache_{{}, 0, "api/v2/group_categories.json", "group_category",
                                                      MNGroupCategoriesStatusChangedNotification};
    CachedList<MNGroupCategory> premiumCategoriesCache_{{}, 0, "api/v2/group_categories/premium.json",
                                                        "group_category",
                                                        MNPremiumGroupCategoriesStatusChangedNotification};

    std::uint64_t serviceStatus_ GUARDED_BY(statusMutex_) = 0;
    std::optional<std::string> serviceStatusMessage_;
    std::uint64_t serviceVersionUpdateStatus_ GUARDED_BY(statusMutex_) = MNServiceVersionUpdateStatusNone;
    std::optional<nlohmann::json> versionUpdateDescription_;

    std::shared_ptr<MNServiceTask> getServiceStatusTask_;
    std::shared_ptr<MNServiceTask> getServiceUpdateTask_;
    std::shared_ptr<MNServiceTask> fetchCategoriesTask_;
    std::shared_ptr<MNServiceTask> fetchPremiumCategoriesTask_;
    std::shared_ptr<MNServiceTask> fetchMyGroupsTask_;
    std::shared_ptr<MNServiceTask> fetchBlockedGroupsTask_;
};
