// The export: period starts, recorded ovulations and day-note signs written to the health
// store, with the samples this application wrote earlier for the same day replaced.

#include <algorithm>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <variant>

#include "health/MNHealthKitIntegrationService.h"
#include "model/DateFunctions.h"
#include "model/MNNote2.h"
#include "model/Period.h"
#include "model/TTCMethods.h"
#include "platform/foundation/RunLoop.h"

using foundation::Date;
using healthstore::HealthStore;
using healthstore::MetadataValue;
using healthstore::Predicate;
using healthstore::Sample;
using healthstore::SampleType;

namespace {

// These are the values changeStatus() is compared with for notes and periods. A status outside the
// three makes the share functions return before they touch the store.
constexpr std::uint64_t kInserted = 1;
constexpr std::uint64_t kUpdated = 2;
constexpr std::uint64_t kRemoved = 3;

// The TTC readings that count as an ovulation sign, as stored codes of the method registry:
// the value names are the registry's, the codes their places in its lists.
struct PositiveReadings {
    std::set<int> ovw, fm, fern, opk;
};

// The sets are built on the first call and kept, so a later change to the registry's lists would
// not reach them.
const PositiveReadings& positiveReadings() {
    static const PositiveReadings readings = [] {
        PositiveReadings r;
        // Turns value names into their places in the method's list. For a list of "", "Low",
        // "High", "Peak" and the name "Peak" the result is {3}. Place 0 is skipped, so a stored 0
        // can never count as a sign. An unregistered method gives an empty set, and its readings
        // then mark nothing.
        auto codes = [](const char* id, std::set<std::string> names) {
            std::set<int> out;
            if (const TTCMethod* method = TTCMethods::defaultMethods().methodFor(id))
                for (std::size_t i = 1; i < method->values.size(); ++i)
                    if (names.count(method->values[i])) out.insert(static_cast<int>(i));
            return out;
        };
        r.ovw = codes("ovw", {"Peak (Ovulation Day)", "Peak (Day After Ovulation)"});
        r.fm = codes("fm", {"Peak"});
        r.fern = codes("fern", {"Full Ferning"});
        r.opk = codes("opk", {"Positive"});
        return r;
    }();
    return readings;
}

// Start and end are the same moment, so the start-based day predicates below find the sample by
// the day it was written for.
Sample daySample(SampleType type, int value, Date day, healthstore::Metadata metadata = {}) {
    return Sample::categorySample(type, value, day, day, std::move(metadata));
}

// Together with flowSample this splits one symptom in two: for the same note and the same inPeriod
// at most one of them returns a sample, spotting outside the period and flow inside it.
std::optional<Sample> spottingSample(const MNNote2& note, bool inPeriod) {
    if (!note.hasFlowNotesSymptom() || inPeriod || !note.date()) return std::nullopt;
    return daySample(SampleType::intermenstrualBleeding, 0, *note.date());
}

// The stored symptom value is shifted by 2, so 0 is written as 2 and 1 as 3. The false cycle-start
// mark sets this sample apart from the one of a period start, which has the same type; the two
// deletions of menstrualFlow rely on it.
std::optional<Sample> flowSample(const MNNote2& note, bool inPeriod) {
    if (!note.hasFlowNotesSymptom() || !inPeriod || !note.date()) return std::nullopt;
    return daySample(SampleType::menstrualFlow, note.valueOfFlowNotesSymptom() + 2, *note.date(),
                     {{healthstore::MetadataKeyMenstrualCycleStart, false}});
}

} // namespace

// ---- Chains of one day and type run one after another ----

// Two saves of one day in quick succession must not interleave as "delete A, delete B, write A,
// write B", or the store keeps both. Each chain names the (type, day) pairs it deletes or writes
// and starts only when every earlier chain on any of them has finished; the others run at once.
struct MNHealthKitIntegrationService::ExportChains {
    using Key = std::pair<int, DayKey>;
    struct Chain {
        std::set<Key> keys;
        // The function gets a callback that it has to call when its last store operation is over.
        // Until then the chain stays in the list and holds back later chains that share a key.
        std::function<void(Completion finished)> run;
        bool started = false;
    };
    // The chains not yet finished, oldest first. Few are ever unfinished at once, but a batch of
    // many notes names tens of thousands of keys: a chain is checked against the earlier ones
    // rather than filed under each of its keys, which cost an allocation a key on the main loop.
    std::vector<std::shared_ptr<Chain>> unfinished;

    // Walks the smaller set and looks up in the larger: a chain of 2 keys against a batch of
    // 20,000 costs 2 look-ups at most, whichever side it is on.
    static bool share(const std::set<Key>& a, const std::set<Key>& b) {
        const auto& small = a.size() <= b.size() ? a : b;
        const auto& large = a.size() <= b.size() ? b : a;
        for (const Key& key : small)
            if (large.count(key)) return true;
        return false;
    }

    void enqueue(std::set<Key> keys, std::function<void(Completion)> run) {
        auto chain = std::make_shared<Chain>(Chain{std::move(keys), std::move(run)});
        // Without keys there is nothing to wait for and nobody to hold back, so the chain runs at
        // once, never enters the list and gets a callback that does nothing.
        if (chain->keys.empty()) {
            chain->run([] {});
            return;
        }
        // The chain has to be in the list before it is tried: tryStart stops its search at the
        // chain itself, and a run that finishes immediately must be found by finish.
        unfinished.push_back(chain);
        tryStart(chain);
    }

    // Starts the chain unless an older unfinished one shares a key, even if that older one is
    // itself still waiting. With A on day 1, B on days 1 and 2 and C on day 2, B waits for A and C
    // waits for B, so the order on day 2 holds.
    void tryStart(const std::shared_ptr<Chain>& chain) {
        if (chain->started) return;
        for (const auto& earlier : unfinished) {
            if (earlier == chain) break;
            if (share(earlier->keys, chain->keys)) return;
        }
        // Set before the run, because the run may finish at once and come back here through
        // finish. The callback also holds the chain, which keeps it alive after its removal from
        // the list.
        chain->started = true;
        chain->run([this, chain] { finish(chain); });
    }

    // Takes the chain out and retries those that share a key with it; others cannot have been held
    // back by it. A second call for the same chain finds nothing in the list and does nothing.
    void finish(const std::shared_ptr<Chain>& chain) {
        auto it = std::find(unfinished.begin(), unfinished.end(), chain);
        if (it == unfinished.end()) return;
        unfinished.erase(it);
        // A chain started here may finish at once and change the list: look at a copy.
        const std::vector<std::shared_ptr<Chain>> waiting = unfinished;
        // The started flag is checked on the shared chain, not on a copy of it, so one that was
        // started by a nested finish during this loop is not started twice.
        for (const auto& c : waiting)
            if (!c->started && share(c->keys, chain->keys)) tryStart(c);
    }

    // The type is part of the key, so chains on the same day but for different types do not wait
    // for each other.
    static Key key(SampleType type, const foundation::OptionalDate& day) {
        return {static_cast<int>(type), DayKeyFromDate(day)};
    }
};

// Created on first use. Neither this nor the list of chains takes a lock, so the calls have to
// come from one thread.
MNHealthKitIntegrationService::ExportChains& MNHealthKitIntegrationService::exportChains() {
    if (!exportChains_) exportChains_ = std::make_shared<ExportChains>();
    return *exportChains_;
}

// ---- Builders ----

std::optional<Sample> MNHealthKitIntegrationService::menstruationCycleSampleFromPeriod(const Period& start) {
    const auto day = start.date();
    if (!day) return std::nullopt;
    // The end is the last day of the period, not the day after it: a start on the 10th with 5 days
    // gives 10 + 5 - 1, the 14th.
    const Date end = DateByAddingDaysKeepingLocalTime(*day, Period::getPeriodDaysForDate(day) - 1);
    // The true cycle-start mark is what deletePeriodOnDate looks for. A sample without it would
    // stay in the store when the period is moved or removed.
    return Sample::categorySample(SampleType::menstrualFlow, 1, *day, end,
                                  {{healthstore::MetadataKeyMenstrualCycleStart, true}});
}

std::optional<Sample> MNHealthKitIntegrationService::bbtSampleFromNote(const MNNote2& note) {
    // The moment comes from tempDate, not from the note's date, so a note that has a date but no
    // tempDate gives no sample. A temperature of 0 counts as none recorded.
    const auto at = note.tempDate();
    if (note.temperature() == 0 || !at) return std::nullopt;
    return Sample::quantitySample(SampleType::basalBodyTemperature,
                                  {static_cast<double>(note.temperature()), healthstore::Unit::degreeCelsius}, *at, *at);
}

std::optional<Sample> MNHealthKitIntegrationService::cmQualitySampleFromNote(const MNNote2& note) {
    // A value of 0 counts as no entry; other values go to the store unchanged.
    if (note.cm() == 0 || !note.date()) return std::nullopt;
    return daySample(SampleType::cervicalMucusQuality, note.cm(), *note.date());
}

std::optional<Sample> MNHealthKitIntegrationService::sexualActivitySampleFromNote(const MNNote2& note) {
    if (!note.intimate() || !note.date()) return std::nullopt;
    healthstore::Metadata metadata;
    // The protection key is left out below 1, so the sample then says nothing about protection. A
    // 1 is written as true, a 2 or more as false.
    if (note.intimateProtected() >= 1)
        metadata[healthstore::MetadataKeySexualActivityProtectionUsed] = note.intimateProtected() == 1;
    return daySample(SampleType::sexualActivity, 0, *note.date(), std::move(metadata));
}

std::optional<Sample> MNHealthKitIntegrationService::spottingSampleFromNote(const MNNote2& note) {
    // Tested before the period look-up, which is the costlier step and would be wasted on a note
    // without the symptom.
    if (!note.hasFlowNotesSymptom()) return std::nullopt;
    return spottingSample(note, Period::isDatePeriodDayAtAnytimeWithAllowance(note.date()));
}

std::optional<Sample> MNHealthKitIntegrationService::menstrualFlowSampleFromNote(const MNNote2& note) {
    if (!note.hasFlowNotesSymptom()) return std::nullopt;
    return flowSample(note, Period::isDatePeriodDayAtAnytimeWithAllowance(note.date()));
}

std::optional<Sample> MNHealthKitIntegrationService::weightSampleFromNote(const MNNote2& note) {
    // A weight of 0 counts as none recorded. The number is passed on as pounds without conversion,
    // so the note has to hold pounds.
    if (note.weight() == 0 || !note.date()) return std::nullopt;
    return Sample::quantitySample(SampleType::bodyMass, {static_cast<double>(note.weight()), healthstore::Unit::pound},
                                  *note.date(), *note.date());
}

// Builds the day's single ovulation sample from two sources, either of which may be null: the
// note's positive readings and the recorded ovulation. Each leaves its own metadata keys, and
// deleteKeepingPart later uses these to tell which part must survive when the other goes.
std::optional<Sample> MNHealthKitIntegrationService::ovulationTestResultSampleFromNote(const MNNote2* note,
                                                                                      const Period* ovulation) {
    healthstore::Metadata metadata;
    foundation::OptionalDate day;
    bool reading = false;
    if (note) {
        day = note->date();
        const PositiveReadings& positive = positiveReadings();
        // The code itself is stored under the key, not just a flag, and a reading outside the
        // positive set leaves no key at all. The presence of a key therefore means a positive
        // reading.
        auto mark = [&](const char* key, int value, const std::set<int>& codes) {
            if (!codes.count(value)) return;
            metadata[key] = static_cast<std::int64_t>(value);
            reading = true;
        };
        mark(MNMetadataKeyOVWatchValue, note->ttcOvw(), positive.ovw);
        mark(MNMetadataKeyFertilityMonitorValue, note->ttcFm(), positive.fm);
        mark(MNMetadataKeyFerningValue, note->ttcFern(), positive.fern);
        mark(MNMetadataKeyOPKValue, note->ttcOpk(), positive.opk);
    }
    // If both are given, the day of the recorded ovulation replaces the note's.
    if (ovulation) {
        day = ovulation->date();
        metadata[MNMetadataKeyManualOvulation] = std::int64_t{1};
    }
    // A note whose readings are all outside the positive sets gives no sample unless an ovulation
    // is recorded as well.
    if ((!ovulation && !reading) || !day) return std::nullopt;
    return daySample(SampleType::ovulationTestResult, 2, *day, std::move(metadata));
}

// Looks up the ovulation recorded for the note's day, so that a rewrite of the note's sample puts
// back the mark that the deletion before it removed.
std::optional<Sample> MNHealthKitIntegrationService::ovulationTestResultSampleFromNote(const MNNote2& note) {
    auto ovulation = Period::ovulationOnDate(note.date());
    return ovulationTestResultSampleFromNote(&note, ovulation ? &*ovulation : nullptr);
}

namespace {
// Returns nothing both when the ovulation has no date and when its day has no note.
std::optional<MNNote2> noteOfDay(const Period& ovulation) {
    const auto day = ovulation.date();
    if (!day) return std::nullopt;
    int year = 0, month = 0, dayOfMonth = 0;
    DateGetYearMonthDay(*day, &year, &month, &dayOfMonth);
    return MNNote2::noteOnMonth(month, dayOfMonth, year);
}
} // namespace

// Merges in the readings of the day's note, so recording an ovulation does not cost the day its
// readings when the sample is replaced.
std::optional<Sample> MNHealthKitIntegrationService::ovulationTestResultSampleFromManualOvulation(const Period& ovulation) {
    auto note = noteOfDay(ovulation);
    return ovulationTestResultSampleFromNote(note ? &*note : nullptr, &ovulation);
}

// For the full export, which writes notes too: on a day with a note the note's own sample already
// carries the mark, and a second one from here would double it.
std::optional<Sample> MNHealthKitIntegrationService::ovulationTestResultSampleFromManualOvulationOnly(const Period& ovulation) {
    if (noteOfDay(ovulation)) return std::nullopt;
    return ovulationTestResultSampleFromNote(nullptr, &ovulation);
}

// The store is asked each time and the answer is not kept, so a chain that had to wait acts on the
// state at the time it runs.
bool MNHealthKitIntegrationService::isSharingAuthorized(SampleType type) const {
    return healthStore().authorizationStatus(type) == healthstore::SharingStatus::sharingAuthorized;
}

// Collects what one note yields for the types that may be written. The full export, the insertion
// of a note and the batch all use it, so a new type added here reaches the three of them.
std::vector<Sample> MNHealthKitIntegrationService::allSamplesForNote(const MNNote2& note) const {
    std::vector<Sample> out;
    // The builder runs only after the type has passed the authorization check, so no look-up is
    // made for a sample that could not be saved.
    auto add = [&](SampleType type, auto build) {
        if (!isSharingAuthorized(type)) return;
        if (std::optional<Sample> sample = build()) out.push_back(std::move(*sample));
    };
    // One look-up of the period days serves both the spotting and the flow sample.
    std::optional<bool> inPeriod;
    // Looks up on the first call and keeps the answer. Both callers test the flow symptom first,
    // so a note without it causes no look-up.
    auto periodDay = [&] {
        if (!inPeriod) inPeriod = Period::isDatePeriodDayAtAnytimeWithAllowance(note.date());
        return *inPeriod;
    };
    add(SampleType::basalBodyTemperature, [&] { return bbtSampleFromNote(note); });
    add(SampleType::cervicalMucusQuality, [&] { return cmQualitySampleFromNote(note); });
    add(SampleType::ovulationTestResult, [&] { return ovulationTestResultSampleFromNote(note); });
    add(SampleType::sexualActivity, [&] { return sexualActivitySampleFromNote(note); });
    add(SampleType::intermenstrualBleeding, [&]() -> std::optional<Sample> {
        return note.hasFlowNotesSymptom() ? spottingSample(note, periodDay()) : std::nullopt;
    });
    add(SampleType::menstrualFlow, [&]() -> std::optional<Sample> {
        return note.hasFlowNotesSymptom() ? flowSample(note, periodDay()) : std::nullopt;
    });
    add(SampleType::bodyMass, [&] { return weightSampleFromNote(note); });
    return out;
}

// ---- Predicates ----

Predicate MNHealthKitIntegrationService::predicateForDayFromDate(Date day) {
    // The window runs to the same local time on the next day rather than over 24 hours: from 00:00
    // on the 10th it reaches 00:00 on the 11th even if the clocks change in between.
    return Predicate::startWithin(day, DateByAddingDaysKeepingLocalTime(day, 1));
}

Predicate MNHealthKitIntegrationService::predicateForStartDateFrom(Date date) { return Predicate::startAtOrAfter(date); }

Predicate MNHealthKitIntegrationService::ownAppSourcePredicate() { return Predicate::sourceIs(HealthStore::ownSource()); }

Predicate MNHealthKitIntegrationService::excludeOwnAppSourcePredicate() {
    return Predicate::sourceIsNot(HealthStore::ownSource());
}

// ---- Deletions ----

void MNHealthKitIntegrationService::deleteNoteWithType(SampleType type, const Predicate& predicate, Completion done) {
    // An unauthorized type still reports done, through the main loop as after a real deletion.
    // Chains depend on this: without the call they would never finish and would block their days.
    if (!isSharingAuthorized(type)) {
        if (done) foundation::dispatchMain(std::move(done));
        return;
    }
    // The outcome is not looked at, so the step after a deletion runs on the main loop whether the
    // store reports success or failure.
    healthStore().deleteObjects(type, predicate, [done = std::move(done)](bool, std::size_t, const auto&) {
        if (done) foundation::dispatchMain(done);
    });
}

void MNHealthKitIntegrationService::deleteNoteOnDate(Date day, SampleType type, Completion done) {
    deleteNoteWithType(type, predicateForDayFromDate(day), std::move(done));
}

// Narrowed by the cycle-start mark because the flow samples of day notes share this type; those
// have false and stay.
void MNHealthKitIntegrationService::deletePeriodOnDate(Date day, Completion done) {
    deleteNoteWithType(SampleType::menstrualFlow,
                       predicateForDayFromDate(day) &&
                           Predicate::metadataEquals(healthstore::MetadataKeyMenstrualCycleStart, true),
                       std::move(done));
}

// The counterpart of deletePeriodOnDate: removes a note's flow sample and leaves the period's own
// sample, marked true, on the same day.
void MNHealthKitIntegrationService::deleteMenstrualFlowNoteOnDate(Date day, Completion done) {
    deleteNoteWithType(SampleType::menstrualFlow,
                       predicateForDayFromDate(day) &&
                           Predicate::metadataEquals(healthstore::MetadataKeyMenstrualCycleStart, false),
                       std::move(done));
}

void MNHealthKitIntegrationService::deleteBBTNoteOnDate(Date day, Completion done) {
    deleteNoteOnDate(day, SampleType::basalBodyTemperature, std::move(done));
}
void MNHealthKitIntegrationService::deleteCMQualityNoteOnDate(Date day, Completion done) {
    deleteNoteOnDate(day, SampleType::cervicalMucusQuality, std::move(done));
}
// Removes readings and recorded-ovulation mark together. It fits where a merged sample is written
// afterwards; where nothing follows, one of the two deletions that keep a part is needed.
void MNHealthKitIntegrationService::deleteOvulationTestResultOnDate(Date day, Completion done) {
    deleteNoteOnDate(day, SampleType::ovulationTestResult, std::move(done));
}
void MNHealthKitIntegrationService::deleteSexualActivityNoteOnDate(Date day, Completion done) {
    deleteNoteOnDate(day, SampleType::sexualActivity, std::move(done));
}
void MNHealthKitIntegrationService::deleteSpottingNoteOnDate(Date day, Completion done) {
    deleteNoteOnDate(day, SampleType::intermenstrualBleeding, std::move(done));
}
void MNHealthKitIntegrationService::deleteWeightNoteOnDate(Date day, Completion done) {
    deleteNoteOnDate(day, SampleType::bodyMass, std::move(done));
}

// For a removed note: its readings go, the mark of a recorded ovulation stays.
void MNHealthKitIntegrationService::deleteOvulationTestResultNoteOnDate(Date day, Completion done) {
    deleteKeepingPart(day, true, std::move(done));
}

// For a removed ovulation: its mark goes, the readings of the day's note stay.
void MNHealthKitIntegrationService::deleteManualOvulationTestResultOnDate(Date day, Completion done) {
    deleteKeepingPart(day, false, std::move(done));
}

// Reads the day's sample, deletes it and saves a new one with the metadata that is to stay. The
// reading has to come first, because the part to keep is known only from the stored sample.
void MNHealthKitIntegrationService::deleteKeepingPart(Date day, bool noteRemoved, Completion done) {
    const SampleType type = SampleType::ovulationTestResult;
    if (!isSharingAuthorized(type)) {
        if (done) foundation::dispatchMain(std::move(done));
        return;
    }
    // Accepts whatever arguments it is called with, so the early exits and the store's callback
    // can share it.
    auto finish = [done](const auto&...) {
        if (done) foundation::dispatchMain(done);
    };
    // Restricted to this application's own source, so metadata from another application's sample
    // is never carried into ours.
    healthStore().querySamples(
        type, predicateForDayFromDate(day) && ownAppSourcePredicate(), 1,
        [this, day, noteRemoved, finish](std::vector<Sample> found, const std::optional<foundation::Error>&) {
            // With no sample of our own there is neither a part to keep nor a reason to delete.
            if (found.empty()) {
                finish();
                return;
            }
            // What stays of the found sample: the recorded ovulation's mark when a note went,
            // the readings when the recorded ovulation went.
            std::optional<healthstore::Metadata> kept;
            const Sample& sample = found.front();
            if (noteRemoved) {
                auto mark = sample.metadataValue(MNMetadataKeyManualOvulation);
                // The metadata value is a variant, so whichever alternative it holds is converted
                // to an integer before the comparison with 1.
                if (mark && std::visit([](auto v) { return static_cast<std::int64_t>(v); }, *mark) == 1)
                    kept = healthstore::Metadata{{MNMetadataKeyManualOvulation, std::int64_t{1}}};
            } else {
                bool readings = false;
                for (const char* key : {MNMetadataKeyOVWatchValue, MNMetadataKeyFertilityMonitorValue,
                                        MNMetadataKeyFerningValue, MNMetadataKeyOPKValue})
                    readings = readings || sample.metadataValue(key).has_value();
                if (readings) {
                    // A copy of the metadata without the mark keeps the reading codes as they were
                    // stored. It must be a copy, since the found samples are gone by the time the
                    // deletion calls back.
                    kept = sample.metadata;
                    kept->erase(MNMetadataKeyManualOvulation);
                }
            }
            healthStore().deleteObjects(type, predicateForDayFromDate(day),
                                        [this, day, kept, finish](bool, std::size_t, const auto&) {
                                            // Nothing to keep means that the sample stood for the
                                            // removed part alone, and the deletion was the whole
                                            // job.
                                            if (!kept) {
                                                finish();
                                                return;
                                            }
                                            healthStore().save({daySample(SampleType::ovulationTestResult, 2, day, *kept)},
                                                               [finish](bool, const auto&) { finish(); });
                                        });
        });
}

// ---- Writers ----

void MNHealthKitIntegrationService::writeSamples(std::vector<Sample> samples, Completion done) {
    // An empty list skips the store but still reports done through the main loop, so a sequence of
    // writes goes on past a step that has nothing to save.
    if (samples.empty()) {
        if (done) foundation::dispatchMain(std::move(done));
        return;
    }
    healthStore().save(std::move(samples), [done = std::move(done)](bool, const auto&) {
        if (done) foundation::dispatchMain(done);
    });
}

namespace {
// Gives a list of one or none. With none, writeSamples goes straight to done, so the writers below
// need no branch for a missing sample.
std::vector<Sample> listOf(std::optional<Sample> sample) {
    std::vector<Sample> out;
    if (sample) out.push_back(std::move(*sample));
    return out;
}
} // namespace

// The single-sample writers from here on do not check authorization; their callers do so before
// queuing.
void MNHealthKitIntegrationService::shareMenstruationCycle(const Period& start, Completion done) {
    writeSamples(listOf(menstruationCycleSampleFromPeriod(start)), std::move(done));
}
void MNHealthKitIntegrationService::shareManualOvulationTestResult(const Period& ovulation, Completion done) {
    writeSamples(listOf(ovulationTestResultSampleFromManualOvulation(ovulation)), std::move(done));
}
void MNHealthKitIntegrationService::shareBBTNote(const MNNote2& note, Completion done) {
    writeSamples(listOf(bbtSampleFromNote(note)), std::move(done));
}
void MNHealthKitIntegrationService::shareCMQualityNote(const MNNote2& note, Completion done) {
    writeSamples(listOf(cmQualitySampleFromNote(note)), std::move(done));
}
void MNHealthKitIntegrationService::shareOvulationTestResultNote(const MNNote2& note, Completion done) {
    writeSamples(listOf(ovulationTestResultSampleFromNote(note)), std::move(done));
}
void MNHealthKitIntegrationService::shareSexualActivityNote(const MNNote2& note, Completion done) {
    writeSamples(listOf(sexualActivitySampleFromNote(note)), std::move(done));
}
void MNHealthKitIntegrationService::shareSpottingNote(const MNNote2& note, Completion done) {
    writeSamples(listOf(spottingSampleFromNote(note)), std::move(done));
}
void MNHealthKitIntegrationService::shareMenstruationFlowNote(const MNNote2& note, Completion done) {
    writeSamples(listOf(menstrualFlowSampleFromNote(note)), std::move(done));
}
void MNHealthKitIntegrationService::shareWeightNote(const MNNote2& note, Completion done) {
    writeSamples(listOf(weightSampleFromNote(note)), std::move(done));
}
// Unlike the writers above, this one needs no check by the caller, as allSamplesForNote leaves out
// unauthorized types.
void MNHealthKitIntegrationService::shareNoteInBulk(const MNNote2& note, Completion done) {
    writeSamples(allSamplesForNote(note), std::move(done));
}

// ---- The export ----

void MNHealthKitIntegrationService::shareAllDataOnCompletion(std::function<void()> completion) {
    // Three saves one after another, each continuing on the main loop; nothing is deleted first.
    auto notes = [this, completion] {
        std::vector<Sample> samples;
        if (auto all = MNNote2::allNotes())
            for (const MNNote2& note : *all) {
                auto more = allSamplesForNote(note);
                samples.insert(samples.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
            }
        writeSamples(std::move(samples), [completion] {
            if (completion) completion();
        });
    };
    // Saves only the ovulations on days without a note; the days with one are covered by the notes
    // step, which it hands over to as its completion.
    auto ovulations = [this, notes] {
        std::vector<Sample> samples;
        if (isSharingAuthorized(SampleType::ovulationTestResult))
            for (const Period& ovulation : Period::allOvulationDates())
                if (auto sample = ovulationTestResultSampleFromManualOvulationOnly(ovulation)) samples.push_back(std::move(*sample));
        writeSamples(std::move(samples), notes);
    };
    // The run begins here: the steps above are defined last to first, since each has to name the
    // one that follows it. The order is period starts, ovulations, notes, then the caller's
    // completion. An unauthorized type just leaves its list empty.
    std::vector<Sample> starts;
    if (isSharingAuthorized(SampleType::menstrualFlow))
        for (const Period& start : Period::allPeriodStartDates())
            if (auto sample = menstruationCycleSampleFromPeriod(start)) starts.push_back(std::move(*sample));
    writeSamples(std::move(starts), ovulations);
}

// Deletes the period's former sample and, unless the period was removed, writes the present one.
// The two form one chain, so a second save of the same day waits for both.
void MNHealthKitIntegrationService::shareMenstruation(const Period& period) {
    if (!enabledIntegration() || !isSharingAuthorized(SampleType::menstrualFlow)) return;
    const std::uint64_t status = period.changeStatus();
    if (status != kInserted && status != kUpdated && status != kRemoved) return;
    const auto date = period.date();
    // The sample to delete lies on the day it was written for. A start moved from the 3rd to the
    // 5th deletes on the 3rd and writes on the 5th; without an old date the present one is used.
    const auto working = status == kRemoved ? date : period.oldDate().value_or(date.value_or(Date()));
    if (!working) return;
    std::set<ExportChains::Key> keys{ExportChains::key(SampleType::menstrualFlow, working)};
    // The write lands on the new day, so that day has to be held as well as the old one. If they
    // are equal, the set keeps one key.
    if (status != kRemoved) keys.insert(ExportChains::key(SampleType::menstrualFlow, date));
    // The period is captured by value, because the chain may start long after the caller's object
    // is gone.
    exportChains().enqueue(keys, [this, period, status, working](Completion finished) {
        deletePeriodOnDate(*working, [this, period, status, finished] {
            if (status == kRemoved) {
                finished();
                return;
            }
            shareMenstruationCycle(period, finished);
        });
    });
}

void MNHealthKitIntegrationService::shareManualOvulation(const Period& ovulation) {
    if (!enabledIntegration() || !isSharingAuthorized(SampleType::ovulationTestResult)) return;
    const auto date = ovulation.date();
    if (!date) return;
    const std::set<ExportChains::Key> keys{ExportChains::key(SampleType::ovulationTestResult, date)};
    switch (ovulation.changeStatus()) {
    case kInserted:
        // The day may already hold a sample with the note's readings. It is deleted whole and
        // replaced by one that has the readings and the mark.
        exportChains().enqueue(keys, [this, ovulation, date](Completion finished) {
            deleteOvulationTestResultOnDate(*date, [this, ovulation, finished] {
                shareManualOvulationTestResult(ovulation, finished);
            });
        });
        break;
    case kRemoved:
        // Nothing is written by the caller afterwards, so the deletion itself must leave the
        // note's readings in place.
        exportChains().enqueue(keys, [this, date](Completion finished) {
            deleteManualOvulationTestResultOnDate(*date, finished);
        });
        break;
    default: break;
    }
}

// Sends one saved note to the store. An insertion is a single chain over its types, while an
// update or removal gets a chain for each type, so a busy type does not delay the others.
void MNHealthKitIntegrationService::shareNote(const MNNote2& note) {
    if (!enabledIntegration()) return;
    const std::uint64_t status = note.changeStatus();
    const auto date = note.date();
    if (!date) return;
    if (status == kInserted) {
        // The day may hold a sample that stood for a recorded ovulation alone; the note's own
        // sample replaces it and carries the mark.
        std::set<ExportChains::Key> keys;
        // The bulk write may touch any of these types on this day, so the chain holds them all,
        // not just the ovulation type it deletes.
        for (SampleType type : dataTypesToWrite())
            if (isSharingAuthorized(type)) keys.insert(ExportChains::key(type, date));
        exportChains().enqueue(keys, [this, note, date](Completion finished) {
            if (!isSharingAuthorized(SampleType::ovulationTestResult)) {
                shareNoteInBulk(note, finished);
                return;
            }
            deleteOvulationTestResultOnDate(*date, [this, note, finished] { shareNoteInBulk(note, finished); });
        });
        return;
    }
    if (status != kUpdated && status != kRemoved) return;
    // The deletions go to the day the old samples were written for: a note moved from the 3rd to
    // the 5th is deleted on the 3rd and written on the 5th.
    const Date working = status == kUpdated ? note.oldDate().value_or(*date) : *date;
    struct Step {
        SampleType type;
        void (MNHealthKitIntegrationService::*remove)(Date, Completion);
        void (MNHealthKitIntegrationService::*write)(const MNNote2&, Completion);
    };
    using S = MNHealthKitIntegrationService;
    // The ovulation row depends on the status. An update deletes the sample whole, because the
    // write that follows looks up the recorded ovulation of the note's day and adds its mark. A
    // removal writes nothing, so its deletion has to keep the mark.
    const Step steps[] = {
        {SampleType::basalBodyTemperature, &S::deleteBBTNoteOnDate, &S::shareBBTNote},
        {SampleType::cervicalMucusQuality, &S::deleteCMQualityNoteOnDate, &S::shareCMQualityNote},
        {SampleType::ovulationTestResult,
         status == kRemoved ? &S::deleteOvulationTestResultNoteOnDate : &S::deleteOvulationTestResultOnDate,
         &S::shareOvulationTestResultNote},
        {SampleType::sexualActivity, &S::deleteSexualActivityNoteOnDate, &S::shareSexualActivityNote},
        {SampleType::intermenstrualBleeding, &S::deleteSpottingNoteOnDate, &S::shareSpottingNote},
        {SampleType::menstrualFlow, &S::deleteMenstrualFlowNoteOnDate, &S::shareMenstruationFlowNote},
        {SampleType::bodyMass, &S::deleteWeightNoteOnDate, &S::shareWeightNote},
    };
    for (const Step& step : steps) {
        if (!isSharingAuthorized(step.type)) continue;
        std::set<ExportChains::Key> keys{ExportChains::key(step.type, working), ExportChains::key(step.type, date)};
        // The step is copied into the closure, since the table is local and the chain may run
        // after this function has returned.
        exportChains().enqueue(keys, [this, step, note, status, working](Completion finished) {
            (this->*step.remove)(working, [this, step, note, status, finished] {
                if (status == kRemoved) {
                    finished();
                    return;
                }
                (this->*step.write)(note, finished);
            });
        });
    }
}

// ---- Many notes at once ----

namespace {

// The types a day note's update or removal deletes and writes, one step each.
constexpr SampleType kNoteTypes[] = {
    SampleType::basalBodyTemperature, SampleType::cervicalMucusQuality, SampleType::ovulationTestResult,
    SampleType::sexualActivity,       SampleType::intermenstrualBleeding, SampleType::menstrualFlow,
    SampleType::bodyMass,
};

// One predicate for many days lets a batch delete each type in a single request. The callers here
// pass lists with at least one day.
Predicate anyDayOf(const std::vector<Date>& days) {
    std::vector<Predicate> choices;
    choices.reserve(days.size());
    for (Date day : days) choices.push_back(MNHealthKitIntegrationService::predicateForDayFromDate(day));
    return Predicate::anyOf(std::move(choices));
}

} // namespace

// Makes the same choices as shareNote but only gathers them in the batch; the store is changed
// later by shareNotes. The samples are built here, so they show the note as it is now, not as it
// is when the chain starts.
void MNHealthKitIntegrationService::addNoteToExport(NotesExport& batch, const MNNote2& note) const {
    if (!enabledIntegration()) return;
    const std::uint64_t status = note.changeStatus();
    const auto date = note.date();
    if (!date || (status != kInserted && status != kUpdated && status != kRemoved)) return;
    batch.days.push_back(note.yyyymmdd());
    if (status == kInserted) {
        // As shareNote: the day's sample standing for a recorded ovulation alone is replaced.
        for (SampleType type : dataTypesToWrite())
            if (isSharingAuthorized(type)) batch.keys.insert(ExportChains::key(type, date));
        if (isSharingAuthorized(SampleType::ovulationTestResult))
            batch.deletions[SampleType::ovulationTestResult].push_back(*date);
    } else {
        const Date working = status == kUpdated ? note.oldDate().value_or(*date) : *date;
        // For an update from the 3rd to the 5th this holds both days for each authorized type and
        // lists the 3rd for deletion; the samples added below are for the 5th.
        for (SampleType type : kNoteTypes) {
            if (!isSharingAuthorized(type)) continue;
            batch.keys.insert(ExportChains::key(type, working));
            batch.keys.insert(ExportChains::key(type, date));
            // The ovulation sample of a removed note cannot simply be listed for deletion: its
            // mark has to be read first, so its day waits in a separate list until shareNotes has
            // queried it.
            if (status == kRemoved && type == SampleType::ovulationTestResult) batch.markDays.push_back(working);
            else batch.deletions[type].push_back(working);
        }
        if (status == kRemoved) return;
    }
    auto samples = allSamplesForNote(note);
    batch.samples.insert(batch.samples.end(), std::make_move_iterator(samples.begin()),
                         std::make_move_iterator(samples.end()));
}

// Exports the gathered notes as one chain over their combined keys: it reads the marks to keep if
// there are any, deletes type by type and ends with one save.
void MNHealthKitIntegrationService::shareNotes(NotesExport batch) {
    if (!enabledIntegration() || batch.empty()) return;
    // The steps run in separate callbacks and change the same lists, so they share one object
    // instead of copying the batch.
    auto work = std::make_shared<NotesExport>(std::move(batch));
    // The chain holds the keys; the work needs them no more.
    std::set<ExportChains::Key> keys = std::move(work->keys);
    exportChains().enqueue(std::move(keys), [this, work](Completion finished) {
        const SampleType ovulation = SampleType::ovulationTestResult;
        if (work->markDays.empty() || !isSharingAuthorized(ovulation)) {
            deleteThenWrite(work, finished);
            return;
        }
        // A removed note's day keeps the mark of a recorded ovulation its sample carried.
        healthStore().querySamples(
            ovulation, anyDayOf(work->markDays) && ownAppSourcePredicate(), 0,
            [this, work, finished](std::vector<Sample> found, const std::optional<foundation::Error>&) {
                // The lists are changed on the main loop, where the later deletion steps continue
                // as well.
                foundation::dispatchMain([this, work, finished, found = std::move(found)] {
                    for (Date day : work->markDays) {
                        const Predicate ofDay = predicateForDayFromDate(day);
                        // The day's first sample, oldest first, as a single removal reads it.
                        auto sample = std::find_if(found.begin(), found.end(), [&](const Sample& s) { return ofDay.matches(s); });
                        // A day without a sample of our own is left out of the deletions, as in
                        // the removal of a single note.
                        if (sample == found.end()) continue;
                        work->deletions[SampleType::ovulationTestResult].push_back(day);
                        auto mark = sample->metadataValue(MNMetadataKeyManualOvulation);
                        // The rescued mark joins the samples to save, which are written after the
                        // deletions and so are not caught by them. If notes on the 3rd and 4th
                        // were removed and only the 3rd had the mark, both days are deleted and
                        // one sample for the 3rd is written.
                        if (mark && std::visit([](auto v) { return static_cast<std::int64_t>(v); }, *mark) == 1)
                            work->samples.push_back(daySample(SampleType::ovulationTestResult, 2, day,
                                                              {{MNMetadataKeyManualOvulation, std::int64_t{1}}}));
                    }
                    deleteThenWrite(work, finished);
                });
            });
    });
}

// Handles one type per call and calls itself again when that deletion is done, until the list is
// empty and the samples are saved. Entries for two types thus mean two deletions, then one save.
// The save must come last: a note moved onto a day that another note left would otherwise lose its
// new sample.
void MNHealthKitIntegrationService::deleteThenWrite(std::shared_ptr<NotesExport> work, Completion finished) {
    if (work->deletions.empty()) {
        writeSamples(std::move(work->samples), std::move(finished));
        return;
    }
    auto first = work->deletions.begin();
    // Type and predicate are taken out before the entry is erased, because the iterator is invalid
    // after that.
    const SampleType type = first->first;
    Predicate predicate = anyDayOf(first->second);
    // Spares the sample of a period start on the same day, which has this type but a true mark;
    // the single deletion of a flow note draws the same line.
    if (type == SampleType::menstrualFlow)
        predicate = predicate && Predicate::metadataEquals(healthstore::MetadataKeyMenstrualCycleStart, false);
    work->deletions.erase(first);
    deleteNoteWithType(type, predicate, [this, work, finished] { deleteThenWrite(work, finished); });
}
