// The import: what other applications recorded in the health store, read into the day notes
// without overwriting what the user entered and without taking a sample twice.

#include <cmath>
#include <map>

#include "health/MNHealthKitIntegrationService.h"
#include "health/MNImportNoteBatch.h"
#include "model/Database.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNExercise.h"
#include "model/MNExerciseNote.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/MNStepNote.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

using foundation::Date;
using healthstore::Sample;
using healthstore::SampleType;
using healthstore::Unit;

namespace {

// Marks the step, nutrition and sleep entries the import writes; stepEntry finds its own entry in
// a note by it.
constexpr std::uint64_t kFromHealthStore = MNLifestyleSourceHealthKit;

// A sample without a quantity gives NaN, and NaN fails a "> 0" test. That is why the savers ask
// !(x > 0) and not x <= 0, which NaN would slip past.
double valueIn(const Sample& sample, Unit unit) {
    return sample.quantity ? sample.quantity->doubleValue(unit) : std::nan("");
}

// The step entry the import keeps up to date, if the note has one.
const MNStepNote* stepEntry(const MNNote2& note) {
    for (const MNStepNote& entry : note.steps())
        if (entry.type() == kFromHealthStore) return &entry;
    return nullptr;
}

} // namespace

// ---- Savers ----

bool MNHealthKitIntegrationService::saveBBTNoteFromSample(const Sample& sample, MNNote2& note) {
    const double celsius = valueIn(sample, Unit::degreeCelsius);
    // A temperature already in the note stays. Since the batch hands out one note object per day,
    // this also settles two samples of one day: the first in the answer is kept, the next finds a
    // nonzero temperature and is refused.
    if (!(celsius > 0) || note.temperature() != 0) return false;
    note.setTemperature(static_cast<float>(celsius));
    note.setTemphhmmss(static_cast<int>(TimeKeyFromDate(sample.startDate)));
    return true;
}

bool MNHealthKitIntegrationService::saveCMNoteFromSample(const Sample& sample, MNNote2& note) {
    if (sample.value < 1 || note.cm() != 0) return false;
    note.setCm(sample.value);
    return true;
}

bool MNHealthKitIntegrationService::saveSexualActivityFromSample(const Sample& sample, MNNote2& note) {
    // Counts as a change even if the note was already marked, so such a note is saved again.
    note.setIntimate(true);
    if (auto used = sample.metadataValue(healthstore::MetadataKeySexualActivityProtectionUsed);
        used && note.intimateProtected() == 0) {
        // The note keeps three states: 0 is unanswered, 1 is yes, 2 is no. The metadata value can
        // be held in different types, so it is reduced to nonzero or zero, and an answer already
        // in the note is not replaced.
        const bool yes = std::visit([](auto v) { return static_cast<std::int64_t>(v) != 0; }, *used);
        note.setIntimateProtected(yes ? 1 : 2);
    }
    return true;
}

bool MNHealthKitIntegrationService::saveSpottingFromSample(const Sample&, MNNote2& note) {
    if (note.hasFlowNotesSymptom()) return false;
    note.addFlowNotesSymptomWithValue(0);
    return true;
}

bool MNHealthKitIntegrationService::saveWeightFromSample(const Sample& sample, MNNote2& note) {
    const double pounds = valueIn(sample, Unit::pound);
    if (!(pounds > 0) || note.weight() != 0) return false;
    note.setWeight(static_cast<float>(pounds));
    return true;
}

bool MNHealthKitIntegrationService::saveWorkoutFromSample(const Sample& sample, MNNote2& note) {
    const healthstore::WorkoutFigures figures = sample.workout.value_or(healthstore::WorkoutFigures{});
    const double calories = figures.totalEnergyBurned ? figures.totalEnergyBurned->doubleValue(Unit::kilocalorie) : 0;
    // Adds without looking for an equal entry, so the anchor kept by anchoredRead is what stops a
    // workout from being entered twice. Seconds become minutes: 2700 gives 45. A negative activity
    // type becomes 0, since the cast to unsigned would make it huge.
    note.addExercise(MNExercise::healthkitExerciseWithType(static_cast<std::uint64_t>(std::max(figures.activityType, 0))),
                     static_cast<float>(figures.duration / 60.0), static_cast<float>(std::isfinite(calories) ? calories : 0),
                     std::string(), 0);
    return true;
}

bool MNHealthKitIntegrationService::saveDietaryEnergyFromSample(const Sample& sample, MNNote2& note) {
    const double calories = valueIn(sample, Unit::kilocalorie);
    if (!(calories > 0)) return false;
    note.addNutritionWithType(kFromHealthStore, static_cast<float>(calories));
    return true;
}

bool MNHealthKitIntegrationService::saveSleepAnalysisFromSample(const Sample& sample, MNNote2& note) {
    if (sample.value != healthstore::SleepAsleep) return false;
    // Start and end carry their own day keys because a night can cross midnight. Like workouts,
    // nights are added without a look at the entries already there.
    note.addSleepType(kFromHealthStore, DayKeyFromDate(sample.startDate), TimeKeyFromDate(sample.startDate),
                      DayKeyFromDate(sample.endDate), TimeKeyFromDate(sample.endDate), std::string(), 0);
    return true;
}

// Works on a day's total, not on single samples, so the count is replaced and not added to. A sum
// of 4999.6 becomes 5000; if the entry already holds 5000, the note is left out of the save. The
// distance is passed as nullopt because it arrives in a read of its own.
bool MNHealthKitIntegrationService::saveStepCountFromStatistics(const healthstore::StatisticsCollection::Day& day,
                                                                MNNote2& note) {
    if (!day.sum) return false;
    const double count = day.sum->doubleValue(Unit::count);
    if (!(count > 0)) return false;
    const auto rounded = static_cast<std::int64_t>(std::llround(count));
    // The week re-read on every pass mostly finds the counts it left: those notes stay as they are.
    if (const MNStepNote* entry = stepEntry(note); entry && entry->count() == rounded) return false;
    note.editOrAddIfNoneExistsStepWithType(kFromHealthStore, rounded, std::nullopt);
    return true;
}

bool MNHealthKitIntegrationService::saveDistanceFromStatistics(const healthstore::StatisticsCollection::Day& day,
                                                               MNNote2& note) {
    if (!day.sum) return false;
    const double miles = day.sum->doubleValue(Unit::mile);
    if (!(miles > 0)) return false;
    // Compared as float, the precision handed to the note: 3.1 as a double does not equal 3.1 as a
    // float, and an unchanged day would be saved again on each pass.
    if (const MNStepNote* entry = stepEntry(note); entry && entry->distance() == static_cast<float>(miles)) return false;
    note.editOrAddIfNoneExistsStepWithType(kFromHealthStore, std::nullopt, static_cast<float>(miles));
    return true;
}

// ---- Reads ----

struct MNHealthKitIntegrationService::ReadKind {
    // Key of the read in readsInFlight_ and readsAskedAgain_, so two rows may not share one.
    int id;
    SampleType type;
    bool (MNHealthKitIntegrationService::*enabled)() const;
    // Anchored reads: the anchor's key, and whether only other sources count (the cycle signs,
    // which the export writes too); else the earliest date's key.
    const char* anchorKey;
    bool otherSourcesOnly;
    const char* earliestKey;
    // Returns true when the note was changed and has to be saved.
    bool (*saver)(const Sample&, MNNote2&);
    // Daily sums: the last-read date's key and the saver.
    const char* lastReadKey;
    bool (*daySaver)(const healthstore::StatisticsCollection::Day&, MNNote2&);
};

namespace {
using S = MNHealthKitIntegrationService;
// The query callbacks keep references to these rows, so the table must outlive the queries. A null
// anchorKey sends a row to dailySumRead, which needs lastReadKey and daySaver; the other rows need
// anchorKey and saver. Steps and distance share one switch but keep separate last-read dates.
const S::ReadKind kReads[] = {
    {0, SampleType::basalBodyTemperature, &S::enabledIntegration, S::ReadBBTAnchorKey, true, nullptr, &S::saveBBTNoteFromSample, nullptr, nullptr},
    {1, SampleType::cervicalMucusQuality, &S::enabledIntegration, S::ReadCMAnchorKey, true, nullptr, &S::saveCMNoteFromSample, nullptr, nullptr},
    {2, SampleType::sexualActivity, &S::enabledIntegration, S::ReadSexualActivityAnchorKey, true, nullptr, &S::saveSexualActivityFromSample, nullptr, nullptr},
    {3, SampleType::intermenstrualBleeding, &S::enabledIntegration, S::ReadSpottingAnchorKey, true, nullptr, &S::saveSpottingFromSample, nullptr, nullptr},
    {4, SampleType::bodyMass, &S::enabledIntegration, S::ReadWeightAnchorKey, true, nullptr, &S::saveWeightFromSample, nullptr, nullptr},
    {5, SampleType::workout, &S::enabledExerciseImport, S::ReadWorkoutAnchorKey, false, S::ExerciseEarliestReadDateKey, &S::saveWorkoutFromSample, nullptr, nullptr},
    {6, SampleType::dietaryEnergy, &S::enabledNutritionImport, S::ReadDietaryEnergyAnchorKey, false, S::NutritionEarliestReadDateKey, &S::saveDietaryEnergyFromSample, nullptr, nullptr},
    {7, SampleType::sleepAnalysis, &S::enabledSleepImport, S::ReadSleepAnalysisAnchorKey, false, S::SleepEarliestReadDateKey, &S::saveSleepAnalysisFromSample, nullptr, nullptr},
    {8, SampleType::stepCount, &S::enabledStepsImport, nullptr, false, nullptr, nullptr, S::StepsLastReadDateKey, &S::saveStepCountFromStatistics},
    {9, SampleType::distanceWalkingRunning, &S::enabledStepsImport, nullptr, false, nullptr, nullptr, S::DistanceLastReadDateKey, &S::saveDistanceFromStatistics},
};
} // namespace

void MNHealthKitIntegrationService::readDataFromHealthKitForced(bool forced) {
    // Leaves before the flag is set, so a call that comes too early does not use up the pass and a
    // later one can still run it.
    if (MNDataStore::defaultStore().status() != DataStoreStatusReady) return;
    if (!forced && hasReadDataFromHealthKit_) return;
    hasReadDataFromHealthKit_ = true;
    // What an earlier pass saved is announced now.
    if (hasSavedLocallyReadDataFromHealthKit()) {
        foundation::NotificationCenter::defaultCenter().post(MNSavedReadDataFromHealthKitNotification);
        // Cleared before the reads below start, because their callbacks set it again for the next
        // pass to announce.
        setHasSavedLocallyReadDataFromHealthKit(false);
    }
    for (std::size_t i = 0; i < std::size(kReads); ++i) {
        const ReadKind& kind = kReads[i];
        if (!(this->*kind.enabled)()) continue;
        if (readsInFlight_.count(kind.id)) {
            // Two queries from one anchor would bring the same samples twice.
            readsAskedAgain_.insert(kind.id);
            continue;
        }
        readsInFlight_.insert(kind.id);
        if (kind.anchorKey) anchoredRead(kind);
        else dailySumRead(kind);
    }
}

// Each way out of a read's callback must end here: an id left in readsInFlight_ would block that
// kind from then on. Requests made meanwhile collapse into one, so three of them cause a single
// further query. The switch is asked again because it may have been turned off while the query
// ran.
void MNHealthKitIntegrationService::readFinished(const ReadKind& kind) {
    readsInFlight_.erase(kind.id);
    if (!readsAskedAgain_.erase(kind.id) || !(this->*kind.enabled)()) return;
    readsInFlight_.insert(kind.id);
    if (kind.anchorKey) anchoredRead(kind);
    else dailySumRead(kind);
}

void MNHealthKitIntegrationService::anchoredRead(const ReadKind& kind) {
    healthstore::Predicate predicate;
    // Without this the samples the app exported would come back as imports. For the other kinds, a
    // missing earliest date leaves the predicate empty, so no start date limits the query.
    if (kind.otherSourcesOnly) predicate = excludeOwnAppSourcePredicate();
    else if (auto earliest = dateForKey(kind.earliestKey)) predicate = predicateForStartDateFrom(*earliest);
    healthStore().anchoredQuery(
        kind.type, predicate, anchorForKey(kind.anchorKey), 0,
        [this, &kind](healthstore::AnchoredResult result, const std::optional<foundation::Error>& error) {
            foundation::dispatchMain([this, &kind, result = std::move(result), failed = error.has_value()] {
                // A failed query saves nothing and keeps its anchor: the next pass asks again.
                if (failed) {
                    readFinished(kind);
                    return;
                }
                // Deleted samples are ignored: nothing imported is ever removed again.
                MNImportNoteBatch batch;
                for (const Sample& sample : result.samples) {
                    // Sleep belongs to the day it ends: a night from 23:00 on Monday to 07:00 on
                    // Tuesday goes into Tuesday's note.
                    const Date day = kind.type == SampleType::sleepAnalysis ? sample.endDate : sample.startDate;
                    if (kind.saver(sample, batch.noteOn(day))) batch.changed(day);
                }
                if (!batch.commit()) {
                    readFinished(kind);
                    return;
                }
                // Moved after the notes are stored; moved earlier, it would skip these samples for
                // good if the commit failed. An answer whose samples were all refused also commits
                // and moves the anchor on.
                setAnchorForKey(kind.anchorKey, result.newAnchor);
                if (!result.samples.empty()) setHasSavedLocallyReadDataFromHealthKit(true);
                readFinished(kind);
            });
        });
}

Date MNHealthKitIntegrationService::dailySumFromDate(foundation::OptionalDate lastRead) const {
    const Date now = foundation::Clock::now();
    const Date weekBack = DateByAddingDaysKeepingLocalTime(now, -7);
    // Goes back a week at least, so totals that changed after they were read are picked up. A last
    // read 2 days ago gives 7 days back; one 20 days ago gives 20, so the days between are not
    // missed.
    if (lastRead) return std::min(*lastRead, weekBack);
    if (auto earliest = stepsEarliestReadDate()) return *earliest;
    // The switch was set on elsewhere, without its date.
    return DateByAddingDaysKeepingLocalTime(now, -EarliestReadDays);
}

void MNHealthKitIntegrationService::dailySumRead(const ReadKind& kind) {
    const Date now = foundation::Clock::now();
    const Date from = dailySumFromDate(dateForKey(kind.lastReadKey));
    int year = 0, month = 0, day = 0;
    DateGetYearMonthDay(now, &year, &month, &day);
    const Date anchorDate = DateFromMonthDayYear(month, day, year).value_or(DateStartOfDay(now));
    healthStore().statisticsCollection(
        kind.type, predicateForStartDateFrom(from), anchorDate,
        [this, &kind, from, now](std::optional<healthstore::StatisticsCollection> statistics,
                                 const std::optional<foundation::Error>& error) {
            // Becomes the next last-read date, although the days asked for end at the earlier now.
            // The stretch between is read next time, as dailySumFromDate reaches back a week at
            // least.
            const Date arrived = foundation::Clock::now();
            std::vector<healthstore::StatisticsCollection::Day> days;
            if (!error && statistics) days = statistics->days(from, now);
            foundation::dispatchMain([this, &kind, days = std::move(days), failed = error || !statistics, arrived] {
                if (failed) {
                    readFinished(kind);
                    return;
                }
                MNImportNoteBatch batch;
                bool saved = false;
                for (const auto& d : days) {
                    if (kind.daySaver(d, batch.noteOn(d.start))) {
                        batch.changed(d.start);
                        saved = true;
                    }
                }
                if (!batch.commit()) {
                    readFinished(kind);
                    return;
                }
                // Stays at the old date after a failure, so the next read covers these days again.
                setDateForKey(kind.lastReadKey, arrived);
                // Follows real changes, unlike the anchored reads, where the arrival of samples is
                // enough.
                if (saved) setHasSavedLocallyReadDataFromHealthKit(true);
                readFinished(kind);
            });
        });
}
