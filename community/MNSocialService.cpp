/*
 * Caches the community's group lists and announces each status change by notification. The four
 * lists share fetchList and clearList; what differs is in their CachedList (path, entry key,
 * notification) and in the setter of the task field. A fetch empties the list, sets the status to
 * loading and ends in loaded or failed, unless it is cancelled first. The two service checks work
 * alike: reset the status, post, send a request, store the result, post again. Between start and
 * stop, notifications about group changes and logout drive the refetching and clearing.
 */
#include "community/MNSocialService.h"

#include <algorithm>

#include "community/service/MNCommunityValues.h"
#include "community/service/MNSocialRequest.h"
#include "model/Environment.h"
#include "model/MNApplicationConfiguration.h"
#include "model/SettingKeys.h"
#include "online/MNAccountService.h"
#include "platform/device/Device.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

using nlohmann::json;

namespace {

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

// Records without an id never match. A template, so that it takes a list of any record type with
// an optional uniqueID.
template <class Record>
bool containsGroupWithID(const std::optional<std::vector<Record>>& list, const std::string& groupID) {
    if (!list) return false;
    return std::any_of(list->begin(), list->end(),
                       [&groupID](const Record& record) { return record.uniqueID && *record.uniqueID == groupID; });
}

// Status numbers are unsigned, so a negative one becomes 0. A bare cast would turn -1 into
// 18446744073709551615.
std::uint64_t statusNumber(const json& value) {
    const std::int64_t number = mncommunity::integer(value);
    return number < 0 ? 0 : static_cast<std::uint64_t>(number);
}

} // namespace

// The instance is built at the first call; C++ makes the initialisation of a local static
// thread-safe.
MNSocialService& MNSocialService::sharedService() {
    static MNSocialService service;
    return service;
}

// ---- Life -----------------------------------------------------------------------------------

void MNSocialService::start() {
    if (started_) return;
    // Set before the conditions are tested, so they are looked at once per start. If the locale or
    // the hidden-tab setting changes later, it takes a stop and a new start for the change to
    // count.
    started_ = true;
    if (!IsEnglishLocale() || defaults().boolForKey(HideSocialTabKey) || MNApplicationConfiguration::isCompanionMode())
        return;
    auto& center = foundation::NotificationCenter::defaultCenter();
    // The callbacks capture this. The tokens in observers_ stand for the registrations, and stop
    // drops them all by clearing the vector.
    observers_.push_back(center.addObserver(MNAccountStatusChangedNotification,
                                            [this](const foundation::Notification& n) { accountStatusChanged(n); }));
    // All four group changes lead to the same handler, as any of them can alter the joined or the
    // blocked list.
    for (const char* name : {MNServiceManagerDidJoinSymptomGroupNotification, MNServiceManagerDidLeaveSymptomGroupNotification,
                             MNServiceManagerDidBlockGroupNotification, MNServiceManagerDidUnblockGroupNotification})
        observers_.push_back(center.addObserver(name, [this](const foundation::Notification& n) { didUpdateGroups(n); }));
}

void MNSocialService::stop() {
    observers_.clear();
    setGetServiceStatusTask(nullptr);
    setGetServiceUpdateTask(nullptr);
    setFetchCategoriesTask(nullptr);
    setFetchPremiumCategoriesTask(nullptr);
    setFetchMyGroupsTask(nullptr);
    setFetchBlockedGroupsTask(nullptr);
    // Lets the next start register the observers again.
    started_ = false;
}

// Reacts to a logout alone; any other account status leaves the caches as they are. The plain
// group categories are kept even then, while the joined, blocked and premium lists go.
void MNSocialService::accountStatusChanged(const foundation::Notification& notification) {
    if (mncommunity::integer(mnjson::member(notification.userInfo.json(), "accountStatus")) != MNAccountStatusLoggedOut) return;
    clearGroups();
    clearPremiumCategories();
}

void MNSocialService::didUpdateGroups(const foundation::Notification&) {
    // The notification may come from any code that posts it, so the refetch is handed to the main
    // loop, where the lists have to be touched.
    foundation::dispatchMain([this] {
        fetchMyGroups();
        fetchBlockedGroups();
    });
}

// ---- Cached lists ---------------------------------------------------------------------------

void MNSocialService::post(const char* name) {
    // The service itself is the notification's object, so an observer can read the new state from
    // it.
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, this);
}

// The one way the four public status getters read a list's status. It returns a copy taken under
// the lock, which says nothing about the list itself: that is not guarded.
template <class Record>
std::uint64_t MNSocialService::statusOf(const CachedList<Record>& cache) const {
    foundation::MutexLock lock(statusMutex_);
    return cache.status;
}

// Every status change of a list goes through here, so none happens without its notification.
template <class Record>
void MNSocialService::setStatus(CachedList<Record>& cache, std::uint64_t status) {
    {
        // The inner block frees the lock before the post. An observer that reads a status in its
        // callback takes the same lock, and would run into it if it were still held here.
        foundation::MutexLock lock(statusMutex_);
        cache.status = status;
    }
    post(cache.notification);
}

// Starts a fetch of one list. setTask is the setter of the task field that belongs to this cache;
// the two must match, or a new fetch would cancel another list's request. The callbacks keep a
// reference to the cache, which is a member of the service and lives as long as it does.
template <class Record>
void MNSocialService::fetchList(CachedList<Record>& cache,
                                void (MNSocialService::*setTask)(std::shared_ptr<MNServiceTask>)) {
    // The old list goes before the loading status is posted, so an observer never finds old
    // records under that status. The hasJoined and hasBlocked checks answer no until the reply is
    // in.
    cache.list.reset();
    setStatus(cache, MNGroupListStatusLoading);
    std::vector<MNPathValue> values;
    // Only the joined and blocked paths hold a placeholder, "max_post_types_group=%d", which gets
    // 1. The category paths have none and are sent with no values.
    if (std::string(cache.path).find('%') != std::string::npos) values.push_back(MNPathValue::number(1));
    auto task = MNSocialRequest::send(
        MNSocialRequest::Method::GET, cache.path, values, {},
        [this, &cache](const json& reply) {
            // A reply that is not an array counts as a failure and leaves the list none; an empty
            // array is a success and gives an empty list.
            if (!reply.is_array()) {
                setStatus(cache, MNGroupListStatusFailed);
                return;
            }
            std::vector<Record> records;
            records.reserve(reply.size());
            // Each entry wraps its record under the cache's key, as in {"group": {...}} or
            // {"group_category": {...}}.
            for (const json& entry : reply) records.push_back(Record::initWithDictionary(mnjson::member(entry, cache.entryKey)));
            // The list is stored before the status, so whoever hears of "loaded" finds the records
            // in place.
            cache.list = std::move(records);
            setStatus(cache, MNGroupListStatusLoaded);
        },
        [this, &cache](const foundation::Error&) { setStatus(cache, MNGroupListStatusFailed); });
    (this->*setTask)(std::move(task));
}

// Drops the records and posts status none. It does not touch a running request, so callers first
// set the task field to null.
template <class Record>
void MNSocialService::clearList(CachedList<Record>& cache) {
    cache.list.reset();
    setStatus(cache, MNGroupListStatusNone);
}

void MNSocialService::fetchMyGroups() { fetchList(myGroupsCache_, &MNSocialService::setFetchMyGroupsTask); }

void MNSocialService::fetchBlockedGroups() {
    fetchList(blockedGroupsCache_, &MNSocialService::setFetchBlockedGroupsTask);
}

void MNSocialService::fetchGroupCategories() {
    fetchList(groupCategoriesCache_, &MNSocialService::setFetchCategoriesTask);
}

void MNSocialService::fetchPremiumGroupCategories() {
    fetchList(premiumCategoriesCache_, &MNSocialService::setFetchPremiumCategoriesTask);
}

// For each of the two lists the fetch is cancelled before the list is cleared. The joined groups
// go first, with their own notification, then the blocked ones.
void MNSocialService::clearGroups() {
    setFetchMyGroupsTask(nullptr);
    clearList(myGroupsCache_);
    setFetchBlockedGroupsTask(nullptr);
    clearList(blockedGroupsCache_);
}

void MNSocialService::clearCategories() {
    setFetchCategoriesTask(nullptr);
    clearList(groupCategoriesCache_);
}

void MNSocialService::clearPremiumCategories() {
    setFetchPremiumCategoriesTask(nullptr);
    clearList(premiumCategoriesCache_);
}

std::uint64_t MNSocialService::myGroupsStatus() const { return statusOf(myGroupsCache_); }
std::uint64_t MNSocialService::blockedGroupsStatus() const { return statusOf(blockedGroupsCache_); }
std::uint64_t MNSocialService::groupCategoriesStatus() const { return statusOf(groupCategoriesCache_); }
std::uint64_t MNSocialService::premiumGroupCategoriesStatus() const { return statusOf(premiumCategoriesCache_); }

// No can also mean "not known": the list is none before the first fetch, during each refetch and
// after a failed one. Where the difference matters, look at myGroupsStatus too.
bool MNSocialService::hasJoinedGroupWithID(const std::string& groupID) const {
    return containsGroupWithID(myGroupsCache_.list, groupID);
}

bool MNSocialService::hasBlockedGroupWithID(const std::string& groupID) const {
    return containsGroupWithID(blockedGroupsCache_.list, groupID);
}

// ---- TTC groups -----------------------------------------------------------------------------

std::shared_ptr<MNServiceTask> MNSocialService::fetchTTCGroupOnCompletion(
    std::function<void(const MNSymptomGroup&)> completion, Failure failure) {
    // The lambda makes the record that the completion receives. The task goes to the caller and is
    // kept in no field here, so neither stop nor a second call cancels it, and no cached list or
    // status changes.
    return MNSocialRequest::send<MNSymptomGroup>(
        MNSocialRequest::Method::GET, "api/v2/groups/ttc.json", {}, {},
        [](const json& reply) { return MNSymptomGroup::initWithDictionary(mnjson::member(reply, "group")); },
        std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNSocialService::fetchTTCGroupsOnCompletion(
    std::function<void(const MNTTCGroups&)> completion, Failure failure) {
    return MNSocialRequest::send<MNTTCGroups>(
        MNSocialRequest::Method::GET, "api/v2/groups/ttc_category_groups.json?max_post_types_group=%d",
        {MNPathValue::number(1)}, {},
        [](const json& reply) {
            MNTTCGroups groups;
            const json& list = mnjson::member(reply, "groups");
            // A reply without a "groups" array still succeeds, with an empty list.
            if (list.is_array())
                for (const json& entry : list)
                    groups.groups.push_back(MNSymptomGroup::initWithDictionary(mnjson::member(entry, "group")));
            // The default group sits two levels deep: {"default_group": {"group": {...}}}.
            groups.defaultGroup =
                MNSymptomGroup::initWithDictionary(mnjson::member(mnjson::member(reply, "default_group"), "group"));
            return groups;
        },
        std::move(completion), std::move(failure));
}

// ---- Service checks -------------------------------------------------------------------------

std::string MNSocialService::bucket() const {
    // The configuration is asked for at every call, so a newly installed one takes effect at the
    // next check.
    auto configuration = MNWebService::sharedService().configuration();
    return configuration ? configuration->bucket() : std::string();
}

std::string MNSocialService::storageAddress(const std::string& document) const {
    auto configuration = MNWebService::sharedService().configuration();
    // Host and document are joined as they are. The documents asked for here start with the bucket
    // name and no slash, so a separator has to come from the host text.
    return configuration ? configuration->storageHost() + document : std::string();
}

std::uint64_t MNSocialService::serviceStatus() const {
    foundation::MutexLock lock(statusMutex_);
    return serviceStatus_;
}

std::uint64_t MNSocialService::serviceVersionUpdateStatus() const {
    foundation::MutexLock lock(statusMutex_);
    return serviceVersionUpdateStatus_;
}

void MNSocialService::checkServiceStatus() {
    {
        foundation::MutexLock lock(statusMutex_);
        // Back to 0 while the check runs. A failed request changes nothing more and posts nothing,
        // so the status then stays 0.
        serviceStatus_ = 0;
    }
    post(MNSocialServiceStatusChangedNotification);
    setGetServiceStatusTask(MNWebService::sharedService().getWithURL(
        storageAddress(bucket() + "-status/service_status.json"),
        [this](const json& reply) {
            const json& document = mnjson::member(reply, "service_status");
            const std::uint64_t status = statusNumber(mnjson::member(document, "status"));
            // The message is stored ahead of the status and the post, so an observer of the
            // notification reads both from the same reply.
            serviceStatusMessage_ = mncommunity::text(mnjson::member(document, "message"));
            {
                foundation::MutexLock lock(statusMutex_);
                serviceStatus_ = status;
            }
            post(MNSocialServiceStatusChangedNotification);
        },
        [](const foundation::Error&) {}));
}

// Offers an update only when the document names a higher version than the installed one. A failed
// request leaves the status at none.
void MNSocialService::checkServiceVersionUpdate() {
    {
        foundation::MutexLock lock(statusMutex_);
        serviceVersionUpdateStatus_ = MNServiceVersionUpdateStatusNone;
    }
    post(MNSocialServiceVersionUpdateStatusChangedNotification);
    setGetServiceUpdateTask(MNWebService::sharedService().getWithURL(
        storageAddress(bucket() + "-social-service/service_desc_for_ios_varenta.json"),
        [this](const json& reply) {
            const json& description = mnjson::member(reply, "social_service_description");
            const std::int64_t version = mncommunity::integer(mnjson::member(description, "version"));
            // With version 7 installed, a document saying 7 or 6 ends here without a second
            // notification; 8 goes on and makes the update available.
            if (device::ApplicationInfo::main().serviceVersion() >= version) return;
            // Stored before the status turns to available, so the description is there when
            // observers are told.
            versionUpdateDescription_ = description;
            {
                foundation::MutexLock lock(statusMutex_);
                serviceVersionUpdateStatus_ = MNServiceVersionUpdateStatusAvailable;
            }
            post(MNSocialServiceVersionUpdateStatusChangedNotification);
        },
        [](const foundation::Error&) {}));
}

// ---- Running requests -----------------------------------------------------------------------

void MNSocialService::replaceTask(std::shared_ptr<MNServiceTask>& field, std::shared_ptr<MNServiceTask> task) {
    // Setting the task already held must not cancel it, hence the comparison. With null, the held
    // task is cancelled and the field left empty.
    if (field && field != task) field->cancel();
    field = std::move(task);
}

// This setter and the five below differ only in their field. All changes to the task fields go
// through them, which keeps at most one request per field running; fetchList takes four of them as
// member pointers.
void MNSocialService::setGetServiceStatusTask(std::shared_ptr<MNServiceTask> task) {
    replaceTask(getServiceStatusTask_, std::move(task));
}
void MNSocialService::setGetServiceUpdateTask(std::shared_ptr<MNServiceTask> task) {
    replaceTask(getServiceUpdateTask_, std::move(task));
}
void MNSocialService::setFetchCategoriesTask(std::shared_ptr<MNServiceTask> task) {
    replaceTask(fetchCategoriesTask_, std::move(task));
}
void MNSocialService::setFetchPremiumCategoriesTask(std::shared_ptr<MNServiceTask> task) {
    replaceTask(fetchPremiumCategoriesTask_, std::move(task));
}
void MNSocialService::setFetchMyGroupsTask(std::shared_ptr<MNServiceTask> task) {
    replaceTask(fetchMyGroupsTask_, std::move(task));
}
void MNSocialService::setFetchBlockedGroupsTask(std::shared_ptr<MNServiceTask> task) {
    replaceTask(fetchBlockedGroupsTask_, std::move(task));
}

// ---- Settings -------------------------------------------------------------------------------

bool MNSocialService::hasShownChatOnboardMessage() const { return defaults().boolForKey(hasShownChatOnboardMessageKey); }
// The three onboarding flags live in user defaults alone, with no copy in the service, so neither
// stop nor a logout resets them here.
void MNSocialService::setHasShownChatOnboardMessage(bool shown) { defaults().setBool(hasShownChatOnboardMessageKey, shown); }
bool MNSocialService::hasShownFollowingOnboardMessage() const {
    return defaults().boolForKey(hasShownFollowingOnboardMessageKey);
}
void MNSocialService::setHasShownFollowingOnboardMessage(bool shown) {
    defaults().setBool(hasShownFollowingOnboardMessageKey, shown);
}
bool MNSocialService::hasShownGroupOnboardMessage() const { return defaults().boolForKey(hasShownGroupOnboardMessageKey); }
void MNSocialService::setHasShownGroupOnboardMessage(bool shown) {
    defaults().setBool(hasShownGroupOnboardMessageKey, shown);
}

// Looks up a key such as "post:12" in the stored object. The type is part of the key, so a post
// and an answer with the same id do not share a setting.
bool MNSocialService::disabledAutoScrollForItemType(const std::string& type, const std::string& itemID) const {
    const json stored = defaults().objectForKey(DisabledAutoScrollForPostsKey);
    return mncommunity::flag(mnjson::member(stored, type + ":" + itemID));
}
// The wrappers for posts, answers and comments fix the type text. It has to be the same as in the
// matching disableAutoScroll wrapper, or the stored value is not found.
bool MNSocialService::disabledAutoScrollForPostID(const std::string& postID) const {
    return disabledAutoScrollForItemType("post", postID);
}
bool MNSocialService::disabledAutoScrollForAnswerID(const std::string& answerID) const {
    return disabledAutoScrollForItemType("answer", answerID);
}
bool MNSocialService::disabledAutoScrollForCommentID(const std::string& commentID) const {
    return disabledAutoScrollForItemType("comment", commentID);
}

// Reads the whole stored object, changes one entry and writes it all back, so the other items keep
// their values. Turning scrolling on again stores false under the key and does not remove it:
// after true and then false for post 12 the object holds {"post:12": false}.
void MNSocialService::disableAutoScroll(bool disabled, const std::string& type, const std::string& itemID) {
    json stored = defaults().objectForKey(DisabledAutoScrollForPostsKey);
    // Anything other than an object, such as null, is replaced by an empty one. Indexing an array
    // or a text by key would make the JSON library throw.
    if (!stored.is_object()) stored = json::object();
    stored[type + ":" + itemID] = disabled;
    defaults().setObject(DisabledAutoScrollForPostsKey, stored);
}
void MNSocialService::disableAutoScrollForPostID(bool disabled, const std::string& postID) {
    disableAutoScroll(disabled, "post", postID);
}
void MNSocialService::disableAutoScrollForAnswerID(bool disabled, const std::string& answerID) {
    disableAutoScroll(disabled, "answer", answerID);
}
void MNSocialService::disableAutoScrollForCommentID(bool disabled, const std::string& commentID) {
    disableAutoScroll(disabled, "comment", commentID);
}
