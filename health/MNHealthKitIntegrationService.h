#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/healthstore/HealthStore.h"

class Period;
class MNNote2;

inline constexpr const char* MNHealthKitIntegrationStatusChangedNotification = "MNHealthKitIntegrationStatusChangedNotification";
inline constexpr const char* MNHealthKitExerciseImportStatusChangedNotification =
    "MNHealthKitExerciseImportStatusChangedNotification";
inline constexpr const char* MNHealthKitNutritionImportStatusChangedNotification =
    "MNHealthKitNutritionImportStatusChangedNotification";
inline constexpr const char* MNHealthKitSleepImportStatusChangedNotification = "MNHealthKitSleepImportStatusChangedNotification";
inline constexpr const char* MNHealthKitStepImportStatusChangedNotification = "MNHealthKitStepImportStatusChangedNotification";

// The link with the platform's health store: the switches of the integration and of the four
// imports, the authorisation they ask for, the export of period starts and day-note signs, and
// the imports. Every operation is called on the main loop; the store answers on its own thread
// and each continuation moves back to the main loop before it touches switches or records.
class MNHealthKitIntegrationService {
public:
    static constexpr const char* EnabledIntegrationKey = "enabledHealthKitIntegration";
    static constexpr const char* EnabledExerciseImportKey = "enabledHealthKitExerciseImport";
    static constexpr const char* EnabledNutritionImportKey = "enabledHealthKitNutritionImport";
    static constexpr const char* EnabledSleepImportKey = "enabledHealthKitSleepImport";
    static constexpr const char* EnabledStepsImportKey = "enabledHealthKitStepsImport";

    static constexpr const char* ExerciseEarliestReadDateKey = "hkExerciseEarliestReadDate";
    static constexpr const char* NutritionEarliestReadDateKey = "hkNutritionEarliestReadDate";
    static constexpr const char* SleepEarliestReadDateKey = "hkSleepEarliestReadDate";
    static constexpr const char* StepsEarliestReadDateKey = "hkStepsEarliestReadDate";
    static constexpr const char* StepsLastReadDateKey = "hkStepsLastReadDate";
    static constexpr const char* DistanceLastReadDateKey = "hkDistanceLastReadDate";
    static constexpr const char* HasSavedLocallyReadDataKey = "hasSavedLocallyReadDataFromHealthKit";

    static constexpr const char* ReadBBTAnchorKey = "readBBTAnchorData";
    static constexpr const char* ReadCMAnchorKey = "readCMAnchorData";
    static constexpr const char* ReadSexualActivityAnchorKey = "readSexualActivityAnchorData";
    static constexpr const char* ReadSpottingAnchorKey = "readSpottingAnchorData";
    static constexpr const char* ReadWeightAnchorKey = "readWeightAnchorData";
    static constexpr const char* ReadWorkoutAnchorKey = "readWorkoutAnchorData";
    static constexpr const char* ReadDietaryEnergyAnchorKey = "readDietaryEnergyAnchorData";
    static constexpr const char* ReadSleepAnalysisAnchorKey = "readSleepAnalysisAnchor";
    static constexpr const char* ReadStepCountAnchorKey = "readStepCountAnchor";

    // How far back an import reaches when it is switched on.
    static constexpr int EarliestReadDays = 93;

    // The one service of the process (or the stand-in a test put in its place).
    static MNHealthKitIntegrationService& sharedService();
    // Tests: puts a stand-in (a recording double) in place of the shared service; none restores it.
    static void setSharedServiceForTesting(std::shared_ptr<MNHealthKitIntegrationService> service);

    virtual ~MNHealthKitIntegrationService() = default;

    healthstore::HealthStore& healthStore() const { return healthstore::HealthStore::shared(); }

    // ---- Switches (user defaults, absent reads off); every setter synchronises ----
    bool enabledIntegration() const;
    bool enabledExerciseImport() const;
    bool enabledNutritionImport() const;
    bool enabledSleepImport() const;
    bool enabledStepsImport() const;
    void setEnabledIntegration(bool on);
    void setEnabledExerciseImport(bool on);
    void setEnabledNutritionImport(bool on);
    void setEnabledSleepImport(bool on);
    void setEnabledStepsImport(bool on);

    // ---- Dates (a setter given none removes its key) ----
    foundation::OptionalDate exerciseEarliestReadDate() const { return dateForKey(ExerciseEarliestReadDateKey); }
    foundation::OptionalDate nutritionEarliestReadDate() const { return dateForKey(NutritionEarliestReadDateKey); }
    foundation::OptionalDate sleepEarliestReadDate() const { return dateForKey(SleepEarliestReadDateKey); }
    foundation::OptionalDate stepsEarliestReadDate() const { return dateForKey(StepsEarliestReadDateKey); }
    foundation::OptionalDate stepsLastReadDate() const { return dateForKey(StepsLastReadDateKey); }
    foundation::OptionalDate distanceLastReadDate() const { return dateForKey(DistanceLastReadDateKey); }
    void setExerciseEarliestReadDate(foundation::OptionalDate d) { setDateForKey(ExerciseEarliestReadDateKey, d); }
    void setNutritionEarliestReadDate(foundation::OptionalDate d) { setDateForKey(NutritionEarliestReadDateKey, d); }
    void setSleepEarliestReadDate(foundation::OptionalDate d) { setDateForKey(SleepEarliestReadDateKey, d); }
    void setStepsEarliestReadDate(foundation::OptionalDate d) { setDateForKey(StepsEarliestReadDateKey, d); }
    void setStepsLastReadDate(foundation::OptionalDate d) { setDateForKey(StepsLastReadDateKey, d); }
    void setDistanceLastReadDate(foundation::OptionalDate d) { setDateForKey(DistanceLastReadDateKey, d); }

    bool hasSavedLocallyReadDataFromHealthKit() const;
    void setHasSavedLocallyReadDataFromHealthKit(bool saved);

    // ---- Anchors, kept in the store's text form; one that cannot be read counts as none ----
    std::optional<healthstore::Anchor> anchorForKey(const char* key) const;
    void setAnchorForKey(const char* key, const std::optional<healthstore::Anchor>& anchor);
    std::optional<healthstore::Anchor> readBBTAnchor() const { return anchorForKey(ReadBBTAnchorKey); }
    std::optional<healthstore::Anchor> readCMAnchor() const { return anchorForKey(ReadCMAnchorKey); }
    std::optional<healthstore::Anchor> readSexualActivityAnchor() const { return anchorForKey(ReadSexualActivityAnchorKey); }
    std::optional<healthstore::Anchor> readSpottingAnchor() const { return anchorForKey(ReadSpottingAnchorKey); }
    std::optional<healthstore::Anchor> readWeightAnchor() const { return anchorForKey(ReadWeightAnchorKey); }
    std::optional<healthstore::Anchor> readWorkoutAnchor() const { return anchorForKey(ReadWorkoutAnchorKey); }
    std::optional<healthstore::Anchor> readDietaryEnergyAnchor() const { return anchorForKey(ReadDietaryEnergyAnchorKey); }
    std::optional<healthstore::Anchor> readSleepAnalysisAnchor() const { return anchorForKey(ReadSleepAnalysisAnchorKey); }
    std::optional<healthstore::Anchor> readStepCountAnchor() const { return anchorForKey(ReadStepCountAnchorKey); }
    void setReadBBTAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadBBTAnchorKey, a); }
    void setReadCMAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadCMAnchorKey, a); }
    void setReadSexualActivityAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadSexualActivityAnchorKey, a); }
    void setReadSpottingAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadSpottingAnchorKey, a); }
    void setReadWeightAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadWeightAnchorKey, a); }
    void setReadWorkoutAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadWorkoutAnchorKey, a); }
    void setReadDietaryEnergyAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadDietaryEnergyAnchorKey, a); }
    void setReadSleepAnalysisAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadSleepAnalysisAnchorKey, a); }
    void setReadStepCountAnchor(const std::optional<healthstore::Anchor>& a) { setAnchorForKey(ReadStepCountAnchorKey, a); }

    // ---- Sample types ----
    static healthstore::SampleType bbtType() { return healthstore::SampleType::basalBodyTemperature; }
    static healthstore::SampleType cmQualityType() { return healthstore::SampleType::cervicalMucusQuality; }
    static healthstore::SampleType menstruationType() { return healthstore::SampleType::menstrualFlow; }
    static healthstore::SampleType ovulationTestResultType() { return healthstore::SampleType::ovulationTestResult; }
    static healthstore::SampleType sexualActivityType() { return healthstore::SampleType::sexualActivity; }
    static healthstore::SampleType spottingType() { return healthstore::SampleType::intermenstrualBleeding; }
    static healthstore::SampleType weightType() { return healthstore::SampleType::bodyMass; }
    static healthstore::SampleType dietaryEnergyType() { return healthstore::SampleType::dietaryEnergy; }
    static healthstore::SampleType sleepAnalysisType() { return healthstore::SampleType::sleepAnalysis; }
    static healthstore::SampleType stepCountType() { return healthstore::SampleType::stepCount; }
    static healthstore::SampleType distanceType() { return healthstore::SampleType::distanceWalkingRunning; }
    static healthstore::SampleType workoutType() { return healthstore::SampleType::workout; }
    static std::set<healthstore::SampleType> dataTypesToWrite();
    static std::set<healthstore::SampleType> dataTypesToRead();

    // ---- Switching ----
    // Asks for authorisation; once answered, exports everything and switches all five on.
    void enableIntegration();
    // All five off at once, five notifications; nothing leaves the store, no date or anchor changes.
    void disableIntegration();
    void enableExerciseImport();
    void enableNutritionImport();
    void enableSleepImport();
    void enableStepsImport();
    void disableExerciseImport();
    void disableNutritionImport();
    void disableSleepImport();
    void disableStepsImport();
    void showIntegrationErrorAlertWithError(const foundation::Error& error);

    // ---- Export (MNHealthKitIntegrationServiceExport.cpp) ----
    static constexpr const char* MNMetadataKeyOVWatchValue = "MNMetadataKeyOVWatchValue";
    static constexpr const char* MNMetadataKeyFertilityMonitorValue = "MNMetadataKeyFertilityMonitorValue";
    static constexpr const char* MNMetadataKeyFerningValue = "MNMetadataKeyFerningValue";
    static constexpr const char* MNMetadataKeyOPKValue = "MNMetadataKeyOPKValue";
    static constexpr const char* MNMetadataKeyManualOvulation = "MNMetadataKeyManualOvulation";

    // Exports the change of a period start, a day note or a recorded ovulation; nothing while
    // the integration is off. The records are copied: the export works on them as handed over.
    virtual void shareMenstruation(const Period& period);
    virtual void shareNote(const MNNote2& note);
    virtual void shareManualOvulation(const Period& ovulation);
    // The changes of many notes exported together: gathered a note at a time (its samples built
    // as it comes), then written as shareNote writes one note's, with one request a step for all.
    struct NotesExport {
        std::vector<std::int64_t> days; // the notes' day keys, as they came
        // The (type, day) pairs it deletes or writes, which no other export may interleave.
        std::set<std::pair<int, std::int64_t>> keys;
        // Per type, the days whose samples of this application go first.
        std::map<healthstore::SampleType, std::vector<foundation::Date>> deletions;
        // Removed notes' days: their ovulation test samples go, a recorded ovulation's mark stays.
        std::vector<foundation::Date> markDays;
        std::vector<healthstore::Sample> samples;
        bool empty() const { return days.empty(); }
    };
    // Nothing while the integration is off.
    virtual void addNoteToExport(NotesExport& batch, const MNNote2& note) const;
    virtual void shareNotes(NotesExport batch);
    // Writes every period start, recorded ovulation and day note; `completion` runs on the main loop.
    virtual void shareAllDataOnCompletion(std::function<void()> completion);

    // Sample builders: none when the record has nothing of that kind.
    static std::optional<healthstore::Sample> menstruationCycleSampleFromPeriod(const Period& start);
    static std::optional<healthstore::Sample> bbtSampleFromNote(const MNNote2& note);
    static std::optional<healthstore::Sample> cmQualitySampleFromNote(const MNNote2& note);
    static std::optional<healthstore::Sample> sexualActivitySampleFromNote(const MNNote2& note);
    static std::optional<healthstore::Sample> spottingSampleFromNote(const MNNote2& note);
    static std::optional<healthstore::Sample> menstrualFlowSampleFromNote(const MNNote2& note);
    static std::optional<healthstore::Sample> weightSampleFromNote(const MNNote2& note);
    static std::optional<healthstore::Sample> ovulationTestResultSampleFromNote(const MNNote2& note);
    static std::optional<healthstore::Sample> ovulationTestResultSampleFromManualOvulation(const Period& ovulation);
    static std::optional<healthstore::Sample> ovulationTestResultSampleFromManualOvulationOnly(const Period& ovulation);
    static std::optional<healthstore::Sample> ovulationTestResultSampleFromNote(const MNNote2* note, const Period* ovulation);
    // The note's samples whose sharing is authorised: temperature, mucus, ovulation test,
    // intimacy, spotting, flow, weight.
    std::vector<healthstore::Sample> allSamplesForNote(const MNNote2& note) const;

    // Predicates.
    static healthstore::Predicate predicateForDayFromDate(foundation::Date day);
    static healthstore::Predicate predicateForStartDateFrom(foundation::Date date);
    static healthstore::Predicate ownAppSourcePredicate();
    static healthstore::Predicate excludeOwnAppSourcePredicate();

    // Deletions of this application's samples of a day; `done` runs on the main loop once the
    // store has answered, whatever the answer.
    using Completion = std::function<void()>;
    void deletePeriodOnDate(foundation::Date day, Completion done);
    void deleteMenstrualFlowNoteOnDate(foundation::Date day, Completion done);
    void deleteBBTNoteOnDate(foundation::Date day, Completion done);
    void deleteCMQualityNoteOnDate(foundation::Date day, Completion done);
    void deleteOvulationTestResultOnDate(foundation::Date day, Completion done);
    void deleteSexualActivityNoteOnDate(foundation::Date day, Completion done);
    void deleteSpottingNoteOnDate(foundation::Date day, Completion done);
    void deleteWeightNoteOnDate(foundation::Date day, Completion done);
    // A removed note: a recorded ovulation's mark stays. A removed ovulation: the readings stay.
    void deleteOvulationTestResultNoteOnDate(foundation::Date day, Completion done);
    void deleteManualOvulationTestResultOnDate(foundation::Date day, Completion done);
    void deleteNoteOnDate(foundation::Date day, healthstore::SampleType type, Completion done);
    void deleteNoteWithType(healthstore::SampleType type, const healthstore::Predicate& predicate, Completion done);

    // Single-sample writers (nothing when the builder gives none); `done`, when given, runs on
    // the main loop once the store has answered.
    void shareMenstruationCycle(const Period& start, Completion done = {});
    void shareManualOvulationTestResult(const Period& ovulation, Completion done = {});
    void shareBBTNote(const MNNote2& note, Completion done = {});
    void shareCMQualityNote(const MNNote2& note, Completion done = {});
    void shareOvulationTestResultNote(const MNNote2& note, Completion done = {});
    void shareSexualActivityNote(const MNNote2& note, Completion done = {});
    void shareSpottingNote(const MNNote2& note, Completion done = {});
    void shareMenstruationFlowNote(const MNNote2& note, Completion done = {});
    void shareWeightNote(const MNNote2& note, Completion done = {});
    void shareNoteInBulk(const MNNote2& note, Completion done = {});

    bool isSharingAuthorized(healthstore::SampleType type) const;

    // ---- Import (MNHealthKitIntegrationServiceImport.cpp) ----
    // One read pass; forced, it runs even when one ran since the last start. Each type has at
    // most one query in flight: a pass that finds one running asks again once its answer has
    // been saved.
    virtual void readDataFromHealthKitForced(bool forced);
    void readDataFromHealthKit() { readDataFromHealthKitForced(false); }
    void dataStoreStatusChanged(const nlohmann::json& userInfo);
    bool hasReadDataFromHealthKit() const { return hasReadDataFromHealthKit_; }

    // The savers: each changes the note of the sample's day (the sleep saver: of its end) and
    // answers whether it changed it; the caller saves.
    static bool saveBBTNoteFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveCMNoteFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveSexualActivityFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveSpottingFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveWeightFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveWorkoutFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveDietaryEnergyFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveSleepAnalysisFromSample(const healthstore::Sample& sample, MNNote2& note);
    static bool saveStepCountFromStatistics(const healthstore::StatisticsCollection::Day& day, MNNote2& note);
    static bool saveDistanceFromStatistics(const healthstore::StatisticsCollection::Day& day, MNNote2& note);
    // Where a daily-sum read starts: seven days back at least, else the step import's earliest date.
    foundation::Date dailySumFromDate(foundation::OptionalDate lastRead) const;

    // One of the ten reads: its type, switch, anchor or last-read date and saver.
    struct ReadKind;

    // Life cycle (MNHealthKitIntegrationServiceLife.cpp): a second start without stop does
    // nothing; nothing starts unless the integration or one of the imports is enabled.
    virtual void start();
    virtual void stop();
    bool started() const { return started_; }

protected:
    MNHealthKitIntegrationService() = default;

private:
    struct ImportKind;
    static const ImportKind& importKind(int which);
    void enableImport(const ImportKind& kind);
    void disableImport(const ImportKind& kind);
    void setAllSwitches(bool on);
    void postAllNotifications();
    void post(const char* name);
    foundation::OptionalDate dateForKey(const char* key) const;
    void setDateForKey(const char* key, foundation::OptionalDate date);

    struct ExportChains;
    ExportChains& exportChains();
    void writeSamples(std::vector<healthstore::Sample> samples, Completion done);
    // The deletions of a notes' export, a type at a time, then one write of its samples.
    void deleteThenWrite(std::shared_ptr<NotesExport> work, Completion finished);
    void deleteKeepingPart(foundation::Date day, bool noteRemoved, Completion done);

    void anchoredRead(const ReadKind& kind);
    void dailySumRead(const ReadKind& kind);
    void readFinished(const ReadKind& kind);

    bool started_ = false;
    bool hasReadDataFromHealthKit_ = false;
    std::shared_ptr<ExportChains> exportChains_;
    foundation::ObserverToken storeStatusObserver_;
    // Per read: a query in flight, and one more asked for meanwhile.
    std::set<int> readsInFlight_;
    std::set<int> readsAskedAgain_;
};
