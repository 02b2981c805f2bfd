/*
 * Keeps the exercise catalogue current by comparing whole-number versions and importing a list
 * when its version is higher than the stored one. Both start and the store's ready notification
 * run the same two steps: the list on disk first, then a request for the published description,
 * whose reply may start a second request for the list itself. The stored version ties the steps
 * together, as it moves up after a successful import and is read again before each new one. While
 * the store is opening both steps return at once, so the notification is what starts them later.
 */
#include "health/MNLifestyleService.h"

#include <charconv>

#include "model/Environment.h"
#include "model/MNDataStore.h"
#include "model/MNExercise.h"
#include "online/MNWebService.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr const char* kListInfoObject = "/exercise_list/info.json";

// Every status but opening counts as ready here, while dataStoreStatusChanged reacts to status 1
// alone.
bool storeIsReady() { return MNDataStore::defaultStore().status() != DataStoreStatusOpening; }

bool isWebAddress(const std::string& url) { return url.rfind("https://", 0) == 0 || url.rfind("http://", 0) == 0; }

// The "version" of a list description when it is a whole number.
std::optional<std::int64_t> descriptionVersion(const nlohmann::json& description) {
    // A parse failure or a missing file arrives here as a value that is no object, so it ends as
    // "no version".
    if (!description.is_object()) return std::nullopt;
    const auto version = description.find("version");
    // 7 is accepted; 7.0 and "7" are not, since neither is stored as a JSON integer.
    if (version == description.end() || !version->is_number_integer()) return std::nullopt;
    // The parser keeps non-negative integers as unsigned, so a number above INT64_MAX has to be
    // refused before the signed read below, which would turn it negative.
    if (version->is_number_unsigned() && version->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return version->get<std::int64_t>();
}

nlohmann::json readJSONFile(const std::filesystem::path& path) {
    const auto text = foundation::readFile(path);
    if (!text) return nullptr;
    // With exceptions off, broken text gives a discarded value instead of a throw.
    return nlohmann::json::parse(*text, nullptr, false);
}

} // namespace

MNLifestyleService& MNLifestyleService::sharedService() {
    // Built on the first call and kept until the program exits, which is why the callbacks below
    // can capture this.
    static MNLifestyleService service;
    return service;
}

void MNLifestyleService::start() {
    if (started_) return;
    started_ = true;
    if (!IsEnglishLocale()) return;
    // Listening begins before the first attempt, so a store that is still opening gets its import
    // from the later status change.
    statusObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNDataStoreStatusChangedNotification, [this](const foundation::Notification& n) { dataStoreStatusChanged(n); });
    importAppIncludedExercisesList();
    refreshExercises();
}

void MNLifestyleService::stop() {
    // The observer goes first, so that a status change cannot start new requests after the two
    // tasks are cleared.
    statusObserver_ = {};
    setGetExerciseListInfoTask(nullptr);
    setGetExerciseListTask(nullptr);
    started_ = false;
}

std::string MNLifestyleService::exercises_list_app_base_path() {
    return (foundation::Folders::resources() / "exercises_list").string();
}

std::int64_t MNLifestyleService::getAppIncludedExercisesListVersion() {
    return descriptionVersion(readJSONFile(std::filesystem::path(exercises_list_app_base_path()) /
                                           "exercises_list_info.json"))
        .value_or(0);
}

void MNLifestyleService::importAppIncludedExercisesList() {
    if (!storeIsReady()) return;
    const std::int64_t version = getAppIncludedExercisesListVersion();
    // With shipped version 3 and stored version 5, a newer downloaded catalogue stays in place. An
    // unreadable description counts as 0 and does not replace a stored version of 0 or more.
    if (version <= exerciseListVersion()) return;
    const nlohmann::json list = readJSONFile(std::filesystem::path(exercises_list_app_base_path()) / "exercises_list.json");
    if (MNExercise::importStandardExercisesFromExerciseList(list)) setExerciseListVersion(version);
}

void MNLifestyleService::refreshExercises() {
    if (!storeIsReady()) return;
    setGetExerciseListInfoTask(getExerciseListInfoOnCompletion(
        [this](const nlohmann::json& description) {
            const auto version = descriptionVersion(description);
            // The stored version is read when the reply arrives, so it already includes a shipped
            // list imported in the meantime.
            if (!version || *version <= exerciseListVersion()) return;
            const auto url = description.find("url");
            if (url == description.end() || !url->is_string() || !isWebAddress(url->get<std::string>())) return;
            // Copied for the inner callback, because the list is recorded under the version its
            // description announced.
            const std::int64_t published = *version;
            setGetExerciseListTask(getAndImportExerciseList(
                url->get<std::string>(),
                [published](const nlohmann::json& list) {
                    // A failed import keeps the catalogue and the version: the next start tries again.
                    if (MNExercise::importStandardExercisesFromExerciseList(list)) setExerciseListVersion(published);
                },
                [](const foundation::Error&) {}));
        },
        [](const foundation::Error&) {}));
}

std::shared_ptr<MNServiceTask> MNLifestyleService::getExerciseListInfoOnCompletion(JSONCompletion completion,
                                                                                  Failure failure) {
    auto& web = MNWebService::sharedService();
    const auto configuration = web.configuration();
    // Null means that no request was made and neither callback will run.
    if (!configuration || configuration->storageHost().empty()) return nullptr;
    return web.getWithURL(configuration->storageHost() + configuration->bucket() + kListInfoObject,
                          std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNLifestyleService::getAndImportExerciseList(const std::string& url,
                                                                           JSONCompletion completion, Failure failure) {
    return MNWebService::sharedService().getWithURL(url, std::move(completion), std::move(failure));
}

std::string MNLifestyleService::metText(double met) {
    char text[64];
    // to_chars writes no terminating zero, so the string is built from the range up to the
    // returned end.
    const auto end = std::to_chars(text, text + sizeof text, met).ptr;
    return std::string(text, end);
}

std::shared_ptr<MNServiceTask> MNLifestyleService::submitCustomExerciseRequestWithName(
    const std::optional<std::string>& name, double met, const std::optional<std::string>& metNote,
    std::function<void()> completion, Failure failure) {
    // A missing name or note is sent as an empty field, so the form has the same three fields each
    // time.
    const MNParameters parameters = {{"custom_exercise_request[name]", name.value_or("")},
                                     {"custom_exercise_request[met]", metText(met)},
                                     {"custom_exercise_request[met_note]", metNote.value_or("")}};
    return MNWebService::sharedService().post(
        "api/v2/custom_exercise_requests.json", parameters, {},
        [completion = std::move(completion)](const nlohmann::json&) {
            if (completion) completion();
        },
        [failure = std::move(failure)](const foundation::Error& error) {
            if (failure) failure(error);
        });
}

void MNLifestyleService::dataStoreStatusChanged(const foundation::Notification& notification) {
    const auto& info = notification.userInfo.json();
    // Notifications without a numeric status are ignored. A repeated ready status does no harm, as
    // the version checks skip a list already imported.
    if (!info.is_object() || !info.contains("status") || !info["status"].is_number() || info["status"] != 1) return;
    importAppIncludedExercisesList();
    refreshExercises();
}

std::int64_t MNLifestyleService::exerciseListVersion() {
    return foundation::UserDefaults::standard().integerForKey(exerciseListVersionKey);
}

void MNLifestyleService::setExerciseListVersion(std::int64_t version) {
    auto& defaults = foundation::UserDefaults::standard();
    defaults.setInteger(exerciseListVersionKey, static_cast<long>(version));
    defaults.synchronize();
}
