#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/MNServiceTask.h"
#include "online/MNServiceTaskHolder.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/AlertView.h"

class MNImportNoteBatch;

// Posted, object the service, whenever a switch may have changed through an authorisation or
// the disabling of one kind; the import-source screens take their busy overlay away on it.
inline constexpr const char* MNFitbitImportStatusChangedNotification = "MNFitbitImportStatusChangedNotification";

// The fitness-tracker import. The maker's service holds the link with the tracker account:
// switching a kind on asks it for the tracker's authorisation page, which the browser opens;
// the outcome comes back through the "tovanimenoliafitbit" scheme. The reads go straight to
// the tracker's web API with the access token of the last log-in. Everything runs on the main
// loop; each reply is saved in one transaction and its last-read date moves only after that.
class MNFitbitService : public ui::AlertViewDelegate {
public:
    static constexpr const char* EnabledExerciseImportKey = "enabledFitbitExerciseImport";
    static constexpr const char* EnabledNutritionImportKey = "enabledFitbitNutritionImport";
    static constexpr const char* EnabledSleepImportKey = "enabledFitbitSleepImport";
    // Also governs the distance.
    static constexpr const char* EnabledStepImportKey = "enabledFitbitStepImport";
    static constexpr const char* ExerciseLastAfterReadDateKey = "fitbitExerciseLastAfterReadDate";
    static constexpr const char* NutritionLastReadDateKey = "fitbitNutritionLastReadDate";
    static constexpr const char* SleepLastAfterReadDateKey = "fitbitSleepLastAfterReadDate";
    static constexpr const char* StepLastReadDateKey = "fitbitStepLastReadDate";
    static constexpr const char* DistanceLastReadDateKey = "fitbitDistanceLastReadDate";
    static constexpr const char* HasSavedLocallyReadDataKey = "hasSavedLocallyReadDataFromFitbit";

    // The kinds, as MNLifestyleDataKind numbers them.
    enum Kind : int { Exercise = 0, Nutrition = 1, Sleep = 2, Step = 3, Distance = 4 };
    // Status of a return address and of a log-in's link.
    enum Status : int { StatusNone = 0, StatusAuthorized = 1, StatusAccessDenied = 2, StatusAccountTaken = 3,
                        StatusInvalidToken = 4, StatusReauthorize = 5 };

    static constexpr int PageSize = 20;
    // The scheme of the address the maker's service sends the person back with.
    static constexpr const char* ReturnScheme = "tovanimenoliafitbit";
    // Whether an address handed in from outside is that return: the scheme, the host "fitbit",
    // no path, printable and of a sane length.
    static bool isReturnAddress(const std::string& url);
    static constexpr int ReauthorizeAlertTag = 300;

    static MNFitbitService& sharedService();
    ~MNFitbitService() override;

    // ---- Switches (user defaults; absent reads off); every setter synchronises ----
    bool enabledExerciseImport() const;
    bool enabledNutritionImport() const;
    bool enabledSleepImport() const;
    bool enabledStepImport() const;
    void setEnabledExerciseImport(bool on);
    void setEnabledNutritionImport(bool on);
    void setEnabledSleepImport(bool on);
    void setEnabledStepImport(bool on);

    // ---- Where the next read of each kind starts; none removes the key ----
    foundation::OptionalDate lastReadDate(Kind kind) const;
    void setLastReadDate(Kind kind, foundation::OptionalDate date);
    bool hasSavedLocallyReadDataFromFitbit() const;
    void setHasSavedLocallyReadDataFromFitbit(bool saved);
    bool hasReadDataFromFitbit() const { return hasReadDataFromFitbit_; }

    // Names of the kinds switched on, in the order nutrition, exercise, sleep, step; the second
    // with one more kind's name at the end.
    std::vector<std::string> currentEnabledTypes() const;
    std::vector<std::string> currentEnabledTypesAnd(Kind kind) const;

    // ---- Switching ----
    void enableExerciseImport() { enableImport(Exercise); }
    void enableNutritionImport() { enableImport(Nutrition); }
    void enableSleepImport() { enableImport(Sleep); }
    void enableStepImport() { enableImport(Step); }
    void disableExerciseImport() { disableImport(Exercise); }
    void disableNutritionImport() { disableImport(Nutrition); }
    void disableSleepImport() { disableImport(Sleep); }
    void disableStepImport() { disableImport(Step); }
    void enableImport(Kind kind);
    void disableImport(Kind kind);
    // Asks for the authorisation page of the kinds already on.
    void reauthorize();
    // The return of the tracker's authorisation page through "tovanimenoliafitbit".
    void resumeAuthorization(const std::string& url);
    void enableImportSettingsGivenEnabledTypes(const std::string& types);
    void disableAllImportSettings();
    void clearAllLastReadDates();

    // ---- Requests to the maker's service (the running one of each holder is replaced) ----
    using Completion = std::function<void(const nlohmann::json& reply)>;
    using Failure = std::function<void(const foundation::Error& error)>;
    std::shared_ptr<MNServiceTask> authorizeFitbitForTypes(const std::vector<std::string>& types, Completion completion,
                                                           Failure failure);
    std::shared_ptr<MNServiceTask> disableFitbitForTypes(const std::vector<std::string>& types, Completion completion,
                                                         Failure failure);
    std::shared_ptr<MNServiceTask> disableAllOnCompletion(Completion completion, Failure failure);

    // ---- Alerts ----
    void showSignInRequiredAlert();
    void showReauthorizeAlert();
    void showDisableErrorAlert();
    void showImportErrorAlertWithStatus(int status);
    void showImportErrorAlertWithError(const foundation::Error& error);
    void didDismissWithButtonIndex(ui::AlertView& alert, int buttonIndex) override;

    // ---- Reads ----
    // One read pass per start, once the store is ready and the account active.
    void readDataFromFitbit();
    // Where a read of that last-read date starts: 93 days back without one, else the earlier of
    // it and 30 days back.
    static foundation::Date readFromDate(foundation::OptionalDate lastRead);
    // First-page addresses of the two lists and the three series.
    std::string readLaterURLForType(Kind kind) const;
    std::string readTimeSeriesURLForType(Kind kind) const;
    // Whether a list's "next" may be followed with the token: the scheme, host and port of the
    // tracker's base address.
    static bool isTrackerAddress(const std::string& url, const std::string& base);

    // Savers of one reply element into the batch's notes; false when it was skipped.
    static bool saveActivityFromLog(const nlohmann::json& log, MNImportNoteBatch& batch);
    static bool saveSleepFromSleepLog(const nlohmann::json& log, MNImportNoteBatch& batch);
    static bool saveNutritionFromFoodLog(const nlohmann::json& log, MNImportNoteBatch& batch);
    static bool saveStepFromLog(const nlohmann::json& log, MNImportNoteBatch& batch);
    static bool saveDistanceFromLog(const nlohmann::json& log, MNImportNoteBatch& batch);

    // ---- Observers ----
    void dataStoreStatusChanged(const nlohmann::json& userInfo);
    void accountStatusChanged(const nlohmann::json& userInfo);

    // Life cycle (MNFitbitServiceLife.cpp): a second start without stop does nothing.
    void start();
    void stop();
    bool started() const { return started_; }

    // The running request of each kind (tests look at them).
    const MNServiceTaskHolder& readTask(Kind kind) const { return readTasks_[kind]; }
    const MNServiceTaskHolder& authorizeTask() const { return authorizeTask_; }
    const MNServiceTaskHolder& disableTask() const { return disableTask_; }
    const MNServiceTaskHolder& disableAllTask() const { return disableAllTask_; }
    // Reads requested and not yet done with (a list's further pages count with it).
    int readsUnderWay() const { return readsUnderWay_; }

    struct ReadUnderWay;

    MNFitbitService(const MNFitbitService&) = delete;
    MNFitbitService& operator=(const MNFitbitService&) = delete;

protected:
    MNFitbitService() = default;

private:
    void setSwitch(Kind kind, bool on);
    // The store is ready and the account active.
    bool canRead() const;
    std::vector<Kind> kindsOn() const;
    // Starts the reads of those kinds (the step kind with its distance).
    void readKinds(const std::vector<Kind>& kinds);
    // The switches of a list of kind names from the maker's service, then a read pass; when
    // this start's pass already ran, the kinds the list turned on are read at once.
    void takeEnabledTypesAndRead(const std::string& types);
    void post();
    // The person was sent to the tracker's page, and the switch waits for the return address.
    // Back in the application without it (the page left, or closed), the wait ends: the switch
    // was never written and shows off again.
    void awaitReturn();
    void readList(Kind kind, const std::string& url);
    void readSeries(Kind kind);
    void cancelAllTasks();
    std::string trackerBase() const;

    bool started_ = false;
    bool hasReadDataFromFitbit_ = false;
    // Moves on at each stop: a page step queued before it requests nothing.
    std::uint64_t generation_ = 0;
    int readsUnderWay_ = 0;
    MNServiceTaskHolder readTasks_[5];
    MNServiceTaskHolder authorizeTask_, disableTask_, disableAllTask_;
    foundation::ObserverToken storeObserver_, accountObserver_;
    const ui::AlertView* reauthorizeAlert_ = nullptr;
    bool awaitingReturn_ = false;
    foundation::ObserverToken returnObserver_;
};
