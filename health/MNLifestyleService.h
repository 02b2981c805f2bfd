#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"

// User default: the version of the exercise list last imported into the catalogue.
inline constexpr const char* exerciseListVersionKey = "exerciseListVersion";

// Keeps the standard exercise catalogue up to date, first from the list shipped with the
// application and then from a newer list published in the environment's storage bucket, and
// sends a user's request for a new catalogue exercise to the maker's service.
class MNLifestyleService {
public:
    using JSONCompletion = std::function<void(const nlohmann::json& reply)>;
    using Failure = std::function<void(const foundation::Error& error)>;

    static MNLifestyleService& sharedService();

    // A second start without stop does nothing. Outside an English locale the service only
    // counts as started: it neither imports nor downloads nor listens to the store.
    void start();
    // Stops listening and cancels both list requests.
    void stop();
    bool started() const { return started_; }

    // The shipped list's folder, its version (0 when its description cannot be read) and its import.
    static std::string exercises_list_app_base_path();
    static std::int64_t getAppIncludedExercisesListVersion();
    void importAppIncludedExercisesList();
    // Asks for the published list's description and imports a newer list.
    void refreshExercises();

    // GET of the published description "exercise_list/info.json" of the environment's bucket.
    std::shared_ptr<MNServiceTask> getExerciseListInfoOnCompletion(JSONCompletion completion, Failure failure);
    // GET of a list at an absolute address; it imports nothing itself.
    std::shared_ptr<MNServiceTask> getAndImportExerciseList(const std::string& url, JSONCompletion completion,
                                                            Failure failure);
    // POST of a request for a new catalogue exercise. The caller keeps the task.
    std::shared_ptr<MNServiceTask> submitCustomExerciseRequestWithName(const std::optional<std::string>& name,
                                                                      double met,
                                                                      const std::optional<std::string>& metNote,
                                                                      std::function<void()> completion,
                                                                      Failure failure);
    // The MET as a form value: the shortest decimal text that reads back as the same number,
    // with a point whatever the locale ("5.5", "0").
    static std::string metText(double met);

    // Status 1 (store ready): the shipped list, then the published one.
    void dataStoreStatusChanged(const foundation::Notification& notification);

    // Stored and synchronised at once.
    static std::int64_t exerciseListVersion();
    static void setExerciseListVersion(std::int64_t version);

    const std::shared_ptr<MNServiceTask>& getExerciseListInfoTask() const { return infoTask_.get(); }
    void setGetExerciseListInfoTask(std::shared_ptr<MNServiceTask> task) { infoTask_.set(std::move(task)); }
    const std::shared_ptr<MNServiceTask>& getExerciseListTask() const { return listTask_.get(); }
    void setGetExerciseListTask(std::shared_ptr<MNServiceTask> task) { listTask_.set(std::move(task)); }

    MNLifestyleService(const MNLifestyleService&) = delete;
    MNLifestyleService& operator=(const MNLifestyleService&) = delete;

private:
    MNLifestyleService() = default;
    bool started_ = false;
    foundation::ObserverToken statusObserver_;
    MNServiceTaskHolder infoTask_;
    MNServiceTaskHolder listTask_;
};
