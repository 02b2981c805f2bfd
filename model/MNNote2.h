#pragma once
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/Database.h"
#include "model/DateFunctions.h"
#include "model/LegacyNoteItems.h"
#include "model/MNExercise.h"
#include "model/MNExerciseNote.h"
#include "model/MNModelChangeDelegate.h"
#include "model/MNNutritionNote.h"
#include "model/MNPill.h"
#include "model/MNPregnancyInfoNote.h"
#include "model/MNSleepNote.h"
#include "model/MNStepNote.h"
#include "model/MNWaterNote.h"
#include "model/Mood.h"
#include "model/RecordClassState.h"
#include "model/Symptom.h"
#include "platform/foundation/Date.h"

// The daily note of the current schema (table ptnotes2): at most one per day key. Everything
// recorded about one day but period starts and ends. Remark, weight and temperature are kept
// as one-element lists of the older value records; the details added later travel in the JSON
// column other_data.
//
// The record is a plain value; a primary key of -1 means it has no row. Class operations work
// on the class-level database handle and tell the class-level change delegate of every save
// and removal.
struct RewrittenNote;

class MNNote2 : public RecordClassState<MNNote2> {
public:
    MNNote2() = default;

    // ---- Class state ----
    // A new handle (or none): the symptom count kept for the old one is dropped. Main thread only.
    static void useDatabase(DatabaseHandle db);
    static void resetClassState();

    // Copies every note of the older tables into ptnotes2 (run once, when the schema creates
    // that table). True when every old note was copied, also when there were none; the copy
    // stops at the first failed insert.
    [[nodiscard]] static bool migrateAllPTNotes();

    // ---- Construction ----
    // The next save inserts a new row.
    void setAsNew() { primaryKey_ = -1; }
    static MNNote2 _noteFromResultSet(const ResultSet& rs);

    // ---- Dates ----
    // The day of the note (local midnight, or 01:00 where midnight is skipped); none for a key
    // that is no day. Computed on every call.
    foundation::OptionalDate date() const;
    foundation::OptionalDate oldDate() const;
    // The day at the time of the temperature, or the day alone when no time was recorded.
    foundation::OptionalDate tempDate() const;

    // ---- Fields ----
    std::int64_t primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    bool isPersisted() const { return primaryKey_ != -1; }
    DayKey yyyymmdd() const { return yyyymmdd_; }
    // The first change after creation, loading or an update remembers the key in oldYYYYMMDD.
    void setYyyymmdd(DayKey key);
    DayKey oldYYYYMMDD() const { return oldYYYYMMDD_; }
    void setOldYYYYMMDD(DayKey key) { oldYYYYMMDD_ = key; }
    bool hasChangedYYYYMMDD() const { return hasChangedYYYYMMDD_; }
    void setHasChangedYYYYMMDD(bool changed) { hasChangedYYYYMMDD_ = changed; }
    // RecordChangeStatus: 1 loaded or inserted, 2 updated, 3 removed; 0 never loaded or written.
    std::uint64_t changeStatus() const { return changeStatus_; }
    void setChangeStatus(std::uint64_t status) { changeStatus_ = status; }

    bool intimate() const { return intimate_; }
    void setIntimate(bool intimate) { intimate_ = intimate; }
    const std::vector<NoteSymptomEntry>& symptoms() const { return symptoms_; }
    void setSymptoms(std::vector<NoteSymptomEntry> symptoms) { symptoms_ = std::move(symptoms); }
    const std::vector<Mood>& moods() const { return moods_; }
    void setMoods(std::vector<Mood> moods) { moods_ = std::move(moods); }
    const std::vector<MNPill>& pills() const { return pills_; }
    void setPills(std::vector<MNPill> pills) { pills_ = std::move(pills); }
    const std::vector<Weight>& weights() const { return weights_; }
    void setWeights(std::vector<Weight> weights) { weights_ = std::move(weights); }
    const std::vector<Temperature>& temperatures() const { return temperatures_; }
    void setTemperatures(std::vector<Temperature> temperatures) { temperatures_ = std::move(temperatures); }
    const std::vector<Remark>& remarks() const { return remarks_; }
    void setRemarks(std::vector<Remark> remarks) { remarks_ = std::move(remarks); }

    int cm() const { return cm_; } // 0 none, 1 dry, 2 sticky, 3 creamy, 4 watery, 5 egg white
    void setCm(int value) { cm_ = value; }
    int coPosition() const { return coPosition_; } // 0 none, 1 low, 2 medium, 3 high
    void setCoPosition(int value) { coPosition_ = value; }
    int coTexture() const { return coTexture_; } // 0 none, 1 firm, 2 medium, 3 soft
    void setCoTexture(int value) { coTexture_ = value; }
    int coOpening() const { return coOpening_; } // 0 none, 1 closed, 2 medium, 3 open
    void setCoOpening(int value) { coOpening_ = value; }

    // The fields kept in other_data. Setting any of them (or the delivery record or a lifestyle
    // list) lets the next save write a fresh other_data text in place of one that could not be
    // read.
    int ttcOpk() const { return ttcOpk_; }
    void setTtcOpk(int value) { ttcOpk_ = value; otherDataChanged(); }
    int ttcFm() const { return ttcFm_; }
    void setTtcFm(int value) { ttcFm_ = value; otherDataChanged(); }
    int ttcFern() const { return ttcFern_; }
    void setTtcFern(int value) { ttcFern_ = value; otherDataChanged(); }
    int ttcOvw() const { return ttcOvw_; }
    void setTtcOvw(int value) { ttcOvw_ = value; otherDataChanged(); }
    int ttcArtiInsem() const { return ttcArtiInsem_; }
    void setTtcArtiInsem(int value) { ttcArtiInsem_ = value; otherDataChanged(); }
    int ttcIntraInsem() const { return ttcIntraInsem_; }
    void setTtcIntraInsem(int value) { ttcIntraInsem_ = value; otherDataChanged(); }
    int ttcVitro() const { return ttcVitro_; }
    void setTtcVitro(int value) { ttcVitro_ = value; otherDataChanged(); }
    int pregnancyTest() const { return pregnancyTest_; } // 0 none, 1 negative, 2 positive
    void setPregnancyTest(int value) { pregnancyTest_ = value; otherDataChanged(); }
    int temphhmmss() const { return temphhmmss_; }
    void setTemphhmmss(int value) { temphhmmss_ = value; otherDataChanged(); }
    int tempDisregarded() const { return tempDisregarded_; }
    void setTempDisregarded(int value) { tempDisregarded_ = value; otherDataChanged(); }
    int intimateProtected() const { return intimateProtected_; } // 0 not given, 1 protected, 2 unprotected
    void setIntimateProtected(int value) { intimateProtected_ = value; otherDataChanged(); }
    int intimateOrgasm() const { return intimateOrgasm_; } // 0 not given, 1 orgasm, 2 none
    void setIntimateOrgasm(int value) { intimateOrgasm_ = value; otherDataChanged(); }
    int intimatePosition() const { return intimatePosition_; } // 0 not given, 1 bottom, 2 on top, 3 in front
    void setIntimatePosition(int value) { intimatePosition_ = value; otherDataChanged(); }

    const std::optional<MNPregnancyInfoNote>& pregnancyInfoNote() const { return pregnancyInfoNote_; }
    void setPregnancyInfoNote(std::optional<MNPregnancyInfoNote> info) {
        pregnancyInfoNote_ = std::move(info);
        otherDataChanged();
    }
    const std::vector<MNExerciseNote>& exercises() const { return exercises_; }
    void setExercises(std::vector<MNExerciseNote> list) { exercises_ = std::move(list); otherDataChanged(); }
    const std::vector<MNNutritionNote>& nutritions() const { return nutritions_; }
    void setNutritions(std::vector<MNNutritionNote> list) { nutritions_ = std::move(list); otherDataChanged(); }
    const std::vector<MNSleepNote>& sleeps() const { return sleeps_; }
    void setSleeps(std::vector<MNSleepNote> list) { sleeps_ = std::move(list); otherDataChanged(); }
    const std::vector<MNStepNote>& steps() const { return steps_; }
    void setSteps(std::vector<MNStepNote> list) { steps_ = std::move(list); otherDataChanged(); }
    const std::vector<MNWaterNote>& waters() const { return waters_; }
    void setWaters(std::vector<MNWaterNote> list) { waters_ = std::move(list); otherDataChanged(); }

    // ---- Single values ----
    // The first remark's text; none without a remark.
    std::optional<std::string> remark() const;
    // An empty or missing text removes the remark.
    void setRemark(const std::optional<std::string>& text);
    float weight() const; // pounds, 0 when none
    void setWeight(float pounds); // 0 removes the weight
    float temperature() const; // degrees Celsius, 0 when none
    void setTemperature(float celsius);
    // Kilograms when the weight unit setting is 1 and there is a weight; else as stored.
    float weightInCurrentUnitSetting() const;

    // ---- Symptoms, moods, pills (by primary key) ----
    int indexOfSymptom(const Symptom& symptom) const; // -1 when absent
    void removeSymptom(const Symptom& symptom);
    // Replaces the symptom's entry, appending it at the end.
    void addSymptom(const std::optional<Symptom>& symptom, int value);
    // Rebuilt from a map of id text -> intensity; ids the catalogue lacks and values below 0
    // are dropped. Anything but a JSON object changes nothing.
    void setSymptomsWithIDValueDictionary(const nlohmann::json& dictionary);
    int valueForSymptom(const Symptom& symptom) const; // -1 when absent
    // id text -> intensity; entries without intensity are left out.
    nlohmann::json symptomsIDValueDictionary() const;
    void addFlowNotesSymptomWithValue(int value);
    bool hasFlowNotesSymptom() const;
    int valueOfFlowNotesSymptom() const;
    bool hasSymptomWithId(std::int64_t pk) const;
    std::vector<std::string> getStandardSymptoms() const;
    bool hasStandardSymptom() const;

    int indexOfMood(const Mood& mood) const;
    void removeMood(const Mood& mood);
    bool hasMood(const Mood& mood) const;
    bool hasMoodWithId(std::int64_t pk) const;
    void addMood(const std::optional<Mood>& mood);
    // Rebuilt from a list of id texts or numbers; ids the catalogue lacks are dropped.
    void setMoodsWithIDArray(const nlohmann::json& ids);
    std::vector<std::string> moodsIDArray() const;

    int indexOfPill(const MNPill& pill) const;
    void removePill(const MNPill& pill);
    bool hasPill(const MNPill& pill) const;
    bool hasPillWithId(std::int64_t pk) const;
    void addPill(const std::optional<MNPill>& pill);
    void setPillsWithIDArray(const nlohmann::json& ids);
    std::vector<std::string> pillsIDArray() const;

    // ---- Column texts ----
    std::string symptomsColumnText() const; // "3:2,12:-1"
    std::string moodsColumnText() const;    // "4,9"
    std::string pillsColumnText() const;

    // ---- other_data ----
    std::string otherDataToJSONText() const;
    // The parsed object; none for an empty or missing text, or one that is no JSON object.
    static std::optional<nlohmann::json> dictionaryFromOtherDataColumnText(const std::optional<std::string>& text);
    // Replaces the step list when the dictionary has "step_infos"; nothing otherwise.
    void setStepsFromOtherDataDict(const nlohmann::json& dict);
    // Whether other_data held a text that could not be read and is kept as it was.
    bool hasUnreadOtherData() const { return unreadOtherData_.has_value(); }
    // Removes the delivery record of that day's note and saves it (deleting a note left empty).
    // False when the note could not be saved; true also when there was nothing to remove.
    [[nodiscard]] static bool removeExistingPregnancyInfoNoteOnYYYYMMDD(DayKey key);

    // ---- Persistence ----
    void updateWithRS(const ResultSet& rs);
    [[nodiscard]] bool saveAndLogForSync(bool logForSync, bool notifyDelegate);
    [[nodiscard]] bool saveAndLogForSync(bool logForSync) { return saveAndLogForSync(logForSync, true); }
    [[nodiscard]] bool save() { return saveAndLogForSync(true); }
    [[nodiscard]] bool removeAndLogForSync(bool logForSync);
    [[nodiscard]] bool remove() { return removeAndLogForSync(true); }
    [[nodiscard]] static bool removeAll();
    static bool hasData();

    // ---- Writing an edited copy (MNNoteMerge.cpp) ----
    // Writes what changed from `loaded` to `edited` onto the day's note as it is stored now
    // (read afresh by edited's day key), or onto a new note when none is stored, and saves it:
    // each scalar field where the two differ, each symptom, mood and pill entry by id, each
    // delivery entry changed, each lifestyle entry added or removed (equal entries counted one by
    // one; the lists keep the editor's order). What another writer stored meanwhile stays.
    // The saved note goes to `written` when given. False when the day could not be read or the
    // save failed.
    [[nodiscard]] static bool saveChanges(const MNNote2& loaded, const MNNote2& edited, MNNote2* written = nullptr);

    // ---- The note of one day (none when there is none) ----
    static std::optional<MNNote2> noteOnYYYYMMDD(DayKey key);
    static std::optional<MNNote2> noteOnMonth(int month, int day, int year);
    static std::optional<MNNote2> todayNote();
    // The stored note of the date's day, else a new unsaved note for that day.
    static MNNote2 createNoteOrUseExistingOnDate(foundation::Date date);
    static MNNote2 createTodayNoteOrUseExisting();

    // ---- Tests ----
    bool hasEmptyData() const;
    bool hasTTCEntriesExceptCMCO() const;
    bool hasVisibleEntries() const;
    bool hasSameRemarkWith(const MNNote2& other) const;
    bool hasSameSymptomsWith(const MNNote2& other) const;
    bool hasSameMoodsWith(const MNNote2& other) const;
    bool hasSamePillsWith(const MNNote2& other) const;
    bool hasSameDataWith(const MNNote2& other) const;
    std::string description() const;

    // ---- Range queries (none when nothing matches, unless said otherwise) ----
    static std::optional<std::vector<MNNote2>> allNotes();
    static std::optional<std::vector<MNNote2>> noteOnMonth(int month, int year);
    static std::optional<std::vector<MNNote2>> notesBeforeDate(foundation::Date date);
    // Newest first.
    static std::optional<std::vector<MNNote2>> notesFromDate(foundation::Date date);
    // The start day included, the end day excluded.
    static std::optional<std::vector<MNNote2>> notesFromDate(foundation::Date start, foundation::Date end);
    // From the first key included to the second excluded (0: no end); an empty list when none.
    static std::vector<MNNote2> notesBetweenYYYYMMDD(DayKey from, DayKey to);
    // At most `most` notes before the key (0: every note), newest first: the reverse of the order
    // notesBetweenYYYYMMDD gives, the notes of one day included.
    static std::vector<MNNote2> newestNotesBeforeYYYYMMDD(DayKey before, std::size_t most);
    static std::optional<std::vector<MNNote2>> allTemperatureNotes();
    // The notes of allTemperatureNotes as row, day and first temperature only, read with one
    // query: for walks that load a whole note only when they change it.
    struct DayTemperature {
        std::int64_t primaryKey;
        DayKey yyyymmdd;
        double value;
    };
    static std::vector<DayTemperature> allFirstTemperatures();
    // The first temperatures below `below` or from `low` to `high`, in no particular order: a
    // look for values out of the usual range without reading and sorting every day.
    static std::vector<double> firstTemperaturesBelowOrWithin(double below, double low, double high);
    static std::optional<MNNote2> noteWithPrimaryKey(std::int64_t pk);
    // A note is listed once for every entry with that id.
    static std::optional<std::vector<MNNote2>> allNotesWithSymptomID(std::int64_t pk);
    static std::optional<std::vector<MNNote2>> allNotesWithMoodID(std::int64_t pk);
    static std::optional<std::vector<MNNote2>> allNotesWithPillID(std::int64_t pk);

    // ---- Single values ----
    static int pregnancyTestNoteFromYYYYMMDD(DayKey key);
    static float latestTemperature();
    static float latestWeight();
    // The newest weight of the 30 days up to the date's day, 0 when none.
    static float recentWeightOnOrBeforeDate(foundation::Date date);

    // ---- Catalogue clean-up. Each call is one unit: false, and nothing changed, when a write
    // failed. ----
    [[nodiscard]] static bool removeAllNotesWithSymptomID(std::int64_t pk, bool logForSync = true);
    [[nodiscard]] static bool removeAllNotesWithMoodID(std::int64_t pk, bool logForSync = true);
    [[nodiscard]] static bool removeAllNotesWithPillID(std::int64_t pk, bool logForSync = true);
    [[nodiscard]] static bool removeAllNotesWithItem(const Symptom& item, bool logForSync);
    [[nodiscard]] static bool removeAllNotesWithItem(const Mood& item, bool logForSync);
    [[nodiscard]] static bool removeAllNotesWithItem(const MNPill& item, bool logForSync);
    // Deletes a catalogue entry and takes it off every note, together or not at all; on failure
    // the entry keeps its key.
    [[nodiscard]] static bool removeSymptomFromCatalogueAndNotes(Symptom& symptom);
    [[nodiscard]] static bool removeMoodFromCatalogueAndNotes(Mood& mood);
    [[nodiscard]] static bool removePillFromCatalogueAndNotes(MNPill& pill);
    using Stored = std::function<void(bool stored)>;
    // The same with the store's work on a worker, so that the main loop answers meanwhile
    // however many notes hold the entry: one unit, all or nothing. `stored` is called on the
    // main loop with the outcome, once the entry's delegate has been told; the notes' delegate
    // then hears of every note rewritten (and of every note removed because it was left empty)
    // in turns of a few milliseconds. Main thread only.
    static void removeFromCatalogueAndNotesInBackground(const Symptom& symptom, Stored stored);
    static void removeFromCatalogueAndNotesInBackground(const Mood& mood, Stored stored);
    static void removeFromCatalogueAndNotesInBackground(const MNPill& pill, Stored stored);
    [[nodiscard]] static bool replaceAllNotesWithSymptomID(std::int64_t oldID, std::int64_t newID);
    [[nodiscard]] static bool replaceAllNotesWithMoodID(std::int64_t oldID, std::int64_t newID);
    [[nodiscard]] static bool replaceAllNotesWithPillID(std::int64_t oldID, std::int64_t newID);

    // ---- Lifestyle lists (in memory; the caller saves). An index out of range does nothing. ----
    void addExercise(const MNExercise& exercise, float minutes, float calories, const std::optional<std::string>& logID,
                     std::uint64_t calculationMode);
    void updateExerciseNoteAtIndex(std::size_t index, float minutes, float calories);
    void removeExerciseNoteAtIndex(std::size_t index);
    void editOrAddIfNoneExistsExercise(const MNExercise& exercise, float minutes, float calories,
                                       const std::optional<std::string>& logID);
    void addNutritionWithType(std::uint64_t type, float calories);
    void updateNutritionNoteAtIndex(std::size_t index, float calories);
    void removeNutritionNoteAtIndex(std::size_t index);
    void editOrAddIfNoneExistsNutritionWithType(std::uint64_t type, float calories);
    void addSleepType(std::uint64_t type, DayKey startYYYYMMDD, TimeKey startHHMMSS, DayKey endYYYYMMDD,
                      TimeKey endHHMMSS, const std::optional<std::string>& logID, std::int64_t duration);
    void updateSleepNoteAtIndex(std::size_t index, DayKey startYYYYMMDD, TimeKey startHHMMSS, DayKey endYYYYMMDD,
                                TimeKey endHHMMSS);
    void removeSleepNoteAtIndex(std::size_t index);
    void editOrAddIfNoneExistsSleepWithType(std::uint64_t type, DayKey startYYYYMMDD, TimeKey startHHMMSS,
                                            DayKey endYYYYMMDD, TimeKey endHHMMSS,
                                            const std::optional<std::string>& logID, std::int64_t duration);
    void addStepWithType(std::uint64_t type, std::int64_t count, float distance);
    // The first entry of that type takes the values given (a missing one stays as it is);
    // without such an entry a new one is appended, a missing value being 0.
    void editOrAddIfNoneExistsStepWithType(std::uint64_t type, std::optional<std::int64_t> count,
                                           std::optional<float> distance);
    // 0 removes the water entries; otherwise the single entry holds the amount.
    void setWaterAmount(std::int64_t fluidOunces);
    std::int64_t waterAmount() const;

    // ---- Day totals ----
    float totalCaloriesBurned() const;   // whole calories of each exercise, summed
    float totalCaloriesConsumed() const;
    double totalSleepDuration() const;   // seconds
    std::int64_t totalSteps() const;
    float totalDistance() const;         // each distance to one decimal, summed

    // ---- Across notes ----
    // Catalogue exercises of the last 30 days, newest first, each catalogue number once.
    static std::vector<MNExerciseNote> recentExercises();
    static float averageStepsFromYYYYMMDD(DayKey from, DayKey to);
    static std::map<std::string, double> minMaxWeightValues();
    static std::map<std::string, double> minMaxTempValues();
    static std::map<std::string, double> minMaxTotalStepValues();
    static std::vector<std::string> mostUsedSymptomIdsFromYYYYMMDD(DayKey from, std::size_t limit);
    static std::vector<std::string> mostUsedMoodIdsFromYYYYMMDD(DayKey from, std::size_t limit);
    // Every symptom id named in all notes, most named first, ties by the id's text, from any
    // thread: from the count kept since keepSymptomUse on the main thread, else from the notes.
    static std::vector<std::string> mostUsedSymptomIds();
    // Counts the symptoms of all notes in short turns of the main loop and keeps the count up to
    // date with every write of the handle from then on (SymptomUse.h); the chart screens ask
    // for it as they open, not the launch, which has no use for it. A second call on the same
    // handle changes nothing. Until the count is done, and after a rollback on the handle until
    // it is taken again, mostUsedSymptomIds reads the notes. Main thread only.
    static void keepSymptomUse();

    // ---- Export for the TTC script module ----
    nlohmann::json dataToTTCJSExcludingAttributes(const std::vector<std::string>& excluded) const;
    static nlohmann::json allDataForTTCJSBetweenYYYYMMDD(DayKey from, DayKey to,
                                                         const std::vector<std::string>& excluded);
    // The same records appended to `out` as the JSON text `dump` gives for each, joined by
    // commas (and one before the first when `afterOthers`), without building the objects: for
    // calls that carry years of notes. Answers how many were written.
    static std::size_t appendDataForTTCJSBetweenYYYYMMDD(std::string& out, DayKey from, DayKey to,
                                                         const std::vector<std::string>& excluded, bool afterOthers);

    // ---- Display texts of the day, one line per group (NoteDescriptions.cpp) ----
    // Remark, temperature, weight and delivery record are asked for only when the note has one.
    std::string descriptionForRemark() const;
    // {"isSpotting": bool} names the flow symptom "spotting" instead of "Flow".
    std::string descriptionForSymptomsWithAttributes(const nlohmann::json& attributes) const;
    std::string descriptionForMoods() const;
    std::string descriptionForPills() const;
    std::string descriptionForTemperature() const;
    std::string descriptionForWeight() const;
    std::string descriptionForCMCO() const;
    std::string descriptionForTTC() const;
    std::string descriptionForIntimate() const;
    std::string descriptionForPregnancyInfoNote() const;
    // Empty without lifestyle entries.
    std::string descriptionForLifestyle() const;

    // The catalogues a note's ids are read against where the caches may not be used (off the
    // main loop), read from the store.
    struct Catalogues {
        std::unordered_map<std::int64_t, Symptom> symptoms;
        std::unordered_map<std::int64_t, Mood> moods;
        std::unordered_map<std::int64_t, MNPill> pills;
        static Catalogues read(Database& db);
    };
    enum class CatalogueList { Symptoms, Moods, Pills };

    // The notes whose list holds the id, each once, read against `catalogues` or, without, the
    // caches.
    static std::vector<MNNote2> notesHolding(Database& db, CatalogueList list, std::int64_t pk,
                                             const Catalogues* catalogues);
    // Takes the id off every note that holds it in `db`, read against `catalogues` (the store's
    // own), telling no delegate: the caller's unit holds the writes, and `rewritten` what to tell
    // once it commits. Only a note's list is written; a note left without data is deleted. False
    // on a failed write.
    static bool takeOffNotes(Database& db, CatalogueList list, std::int64_t pk, const Catalogues& catalogues,
                             std::vector<RewrittenNote>& rewritten);
    // Each row of `rs` read as a note (against `catalogues` or, without, the caches), its columns
    // found once, at the first row: a statement kept from before the schema changed is prepared
    // afresh by its first step.
    static void eachNoteRow(ResultSet& rs, const Catalogues* catalogues, const std::function<void(MNNote2&&)>& each);

private:
    static void forgetSymptomUse();
    static std::optional<std::vector<MNNote2>> notesFromQuery(const std::string& sql, const SqlArgs& args);
    // The indexes of a note's columns in a query's rows (-1 when absent), found once for them all.
    struct RowColumns {
        explicit RowColumns(const ResultSet& rs);
        int pk, intimate, yyyymmdd, cm, coPosition, coTexture, coOpening, otherData, weight, temp, remark, moods,
            symptoms, pills;
    };
    void updateWithRS(const ResultSet& rs, const RowColumns& columns, const Catalogues* catalogues);
    // The thirteen column values a save writes, in the order of its statements.
    SqlArgs columnValues() const;
    // None for a NULL column.
    void readOtherDataColumnText(std::optional<std::string_view> text);
    void otherDataChanged() { unreadOtherData_.reset(); }


    std::int64_t primaryKey_ = -1;
    DayKey yyyymmdd_ = 0;
    bool intimate_ = false;
    std::vector<NoteSymptomEntry> symptoms_;
    std::vector<Mood> moods_;
    std::vector<Weight> weights_;
    std::vector<Temperature> temperatures_;
    std::vector<Remark> remarks_;
    int cm_ = 0;
    int coPosition_ = 0;
    int coTexture_ = 0;
    int coOpening_ = 0;
    bool hasChangedYYYYMMDD_ = false;
    int ttcOpk_ = 0;
    int ttcFm_ = 0;
    int ttcFern_ = 0;
    int ttcOvw_ = 0;
    int ttcArtiInsem_ = 0;
    int ttcIntraInsem_ = 0;
    int ttcVitro_ = 0;
    int pregnancyTest_ = 0;
    int temphhmmss_ = 0;
    int tempDisregarded_ = 0;
    int intimateProtected_ = 0;
    int intimateOrgasm_ = 0;
    int intimatePosition_ = 0;
    std::vector<MNPill> pills_;
    std::optional<MNPregnancyInfoNote> pregnancyInfoNote_;
    std::vector<MNExerciseNote> exercises_;
    std::vector<MNNutritionNote> nutritions_;
    std::vector<MNSleepNote> sleeps_;
    std::vector<MNStepNote> steps_;
    std::vector<MNWaterNote> waters_;
    DayKey oldYYYYMMDD_ = 0;
    std::uint64_t changeStatus_ = 0;
    // An other_data text that could not be read, written back as it was.
    std::optional<std::string> unreadOtherData_;
};

// A note a catalogue clean-up rewrote: its row and day and, when the row went because the note
// was left without data, the note as it was written before it went (few notes: the rest stay
// small, thousands of them).
struct RewrittenNote {
    std::int64_t pk = -1;
    DayKey day = 0;
    std::unique_ptr<MNNote2> removed;
};
