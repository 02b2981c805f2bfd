// The lifestyle lists of one daily note with their day totals, the statistics over all notes
// and the export of notes for the TTC script module.

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cmath>
#include <unordered_map>
#include <variant>
#include <nlohmann/json.hpp>

#include "model/MNNote2.h"
#include "model/NoteOtherData.h"
#include "model/SymptomUse.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/RunLoop.h"

namespace {

// Changes the exercise, nutrition, sleep and step lists of one note on a copy that then goes to
// the list's setter; an index past the end changes nothing. Day totals are summed from these lists
// on request. The step, weight, temperature, symptom and mood statistics read single columns of
// ptnotes2 through db_, and give zeros or an empty list without a handle. A symptom count over all
// notes can be kept between calls: keepSymptomUse builds it in slices on the main loop, and
// useDatabase drops it when the handle changes. The export builds records as JSON values or
// directly as text, both from the field table of ttcFields.
template <typename List>
bool validIndex(const List& list, std::size_t index) {
    return index < list.size();
}

// Two entries that both lack a log id count as different, so the edit-or-add methods below never
// merge entries that have none.
bool sameLogID(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    // A missing log id never equals anything.
    return a && b && *a == *b;
}

} // namespace

// ---- Exercises ----------------------------------------------------------------------------

void MNNote2::addExercise(const MNExercise& exercise, float minutes, float calories,
                          const std::optional<std::string>& logID, std::uint64_t calculationMode) {
    // An exercise of a source without a stored form gives no entry, and nothing is added.
    std::optional<MNExerciseNote> entry =
        MNExerciseNote::initWithExercise(exercise, minutes, calories, logID, calculationMode);
    // Returning before the list is copied means the setter is not called when there is no entry to
    // add.
    if (!entry) return;
    std::vector<MNExerciseNote> list = exercises_;
    list.push_back(std::move(*entry));
    setExercises(std::move(list));
}

void MNNote2::updateExerciseNoteAtIndex(std::size_t index, float minutes, float calories) {
    if (!validIndex(exercises_, index)) return;
    std::vector<MNExerciseNote> list = exercises_;
    list[index].setMinutes(minutes);
    list[index].setCalories(calories);
    setExercises(std::move(list));
}

void MNNote2::removeExerciseNoteAtIndex(std::size_t index) {
    if (!validIndex(exercises_, index)) return;
    std::vector<MNExerciseNote> list = exercises_;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    setExercises(std::move(list));
}

// Only entries of the type tested here can match, and only by log id; a call without a log id
// therefore adds an entry each time. On a match the minutes and calories are replaced and the
// stored exercise stays as it is, so `exercise` matters only when an entry is added.
void MNNote2::editOrAddIfNoneExistsExercise(const MNExercise& exercise, float minutes, float calories,
                                            const std::optional<std::string>& logID) {
    for (std::size_t i = 0; i < exercises_.size(); ++i) {
        if (exercises_[i].type() == MNLifestyleSourceFitbit && sameLogID(exercises_[i].fbLogID(), logID)) {
            updateExerciseNoteAtIndex(i, minutes, calories);
            // Stops at the first match. The update has replaced exercises_ through its setter, so
            // the loop must not go on over the list.
            return;
        }
    }
    addExercise(exercise, minutes, calories, logID, MNExerciseCalculationAutomatic);
}

// ---- Nutrition ----------------------------------------------------------------------------

void MNNote2::addNutritionWithType(std::uint64_t type, float calories) {
    std::vector<MNNutritionNote> list = nutritions_;
    list.push_back(MNNutritionNote::initWithType(type, calories));
    setNutritions(std::move(list));
}

void MNNote2::updateNutritionNoteAtIndex(std::size_t index, float calories) {
    if (!validIndex(nutritions_, index)) return;
    std::vector<MNNutritionNote> list = nutritions_;
    list[index].setCalories(calories);
    setNutritions(std::move(list));
}

void MNNote2::removeNutritionNoteAtIndex(std::size_t index) {
    if (!validIndex(nutritions_, index)) return;
    std::vector<MNNutritionNote> list = nutritions_;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    setNutritions(std::move(list));
}

// The type alone identifies an entry here, unlike exercises and sleep, which also need a log id.
// With entries of types 1 and 2, a call for type 2 changes the second and a call for type 3
// appends a third.
void MNNote2::editOrAddIfNoneExistsNutritionWithType(std::uint64_t type, float calories) {
    for (std::size_t i = 0; i < nutritions_.size(); ++i) {
        if (nutritions_[i].type() == type) {
            updateNutritionNoteAtIndex(i, calories);
            return;
        }
    }
    addNutritionWithType(type, calories);
}

// ---- Sleep --------------------------------------------------------------------------------

void MNNote2::addSleepType(std::uint64_t type, DayKey startYYYYMMDD, TimeKey startHHMMSS, DayKey endYYYYMMDD,
                           TimeKey endHHMMSS, const std::optional<std::string>& logID, std::int64_t duration) {
    std::vector<MNSleepNote> list = sleeps_;
    list.push_back(
        MNSleepNote::initWithType(type, startYYYYMMDD, startHHMMSS, endYYYYMMDD, endHHMMSS, logID, duration));
    setSleeps(std::move(list));
}

void MNNote2::updateSleepNoteAtIndex(std::size_t index, DayKey startYYYYMMDD, TimeKey startHHMMSS,
                                     DayKey endYYYYMMDD, TimeKey endHHMMSS) {
    if (!validIndex(sleeps_, index)) return;
    std::vector<MNSleepNote> list = sleeps_;
    list[index].setStartYYYYMMDD(startYYYYMMDD);
    list[index].setStartHHMMSS(startHHMMSS);
    list[index].setEndYYYYMMDD(endYYYYMMDD);
    list[index].setEndHHMMSS(endHHMMSS);
    setSleeps(std::move(list));
}

void MNNote2::removeSleepNoteAtIndex(std::size_t index) {
    if (!validIndex(sleeps_, index)) return;
    std::vector<MNSleepNote> list = sleeps_;
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
    setSleeps(std::move(list));
}

// An entry matches when both type and log id agree, so one log id may stand in the list under two
// types. Without a log id nothing matches and a new entry is added.
void MNNote2::editOrAddIfNoneExistsSleepWithType(std::uint64_t type, DayKey startYYYYMMDD, TimeKey startHHMMSS,
                                                 DayKey endYYYYMMDD, TimeKey endHHMMSS,
                                                 const std::optional<std::string>& logID, std::int64_t duration) {
    for (std::size_t i = 0; i < sleeps_.size(); ++i) {
        if (sleeps_[i].type() == type && sameLogID(sleeps_[i].fbLogID(), logID)) {
            // The edit is written out here because updateSleepNoteAtIndex does not touch the
            // duration. All five values go into one copy, so the setter runs once and no
            // half-changed entry reaches sleeps_.
            std::vector<MNSleepNote> list = sleeps_;
            list[i].setStartYYYYMMDD(startYYYYMMDD);
            list[i].setStartHHMMSS(startHHMMSS);
            list[i].setEndYYYYMMDD(endYYYYMMDD);
            list[i].setEndHHMMSS(endHHMMSS);
            list[i].setFbDuration(duration);
            setSleeps(std::move(list));
            return;
        }
    }
    addSleepType(type, startYYYYMMDD, startHHMMSS, endYYYYMMDD, endHHMMSS, logID, duration);
}

// ---- Steps and water ----------------------------------------------------------------------

void MNNote2::addStepWithType(std::uint64_t type, std::int64_t count, float distance) {
    std::vector<MNStepNote> list = steps_;
    list.push_back(MNStepNote::initWithType(type, count, distance));
    setSteps(std::move(list));
}

// Keeps one entry per type by changing the first that matches. A value not passed leaves the
// stored one alone: with 5000 steps and distance 3.2 stored, a call with count 6000 and no
// distance leaves 6000 and 3.2. In a new entry a missing value becomes 0.
void MNNote2::editOrAddIfNoneExistsStepWithType(std::uint64_t type, std::optional<std::int64_t> count,
                                                std::optional<float> distance) {
    for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (steps_[i].type() != type) continue;
        std::vector<MNStepNote> list = steps_;
        if (count) list[i].setCount(*count);
        if (distance) list[i].setDistance(*distance);
        setSteps(std::move(list));
        return;
    }
    addStepWithType(type, count.value_or(0), distance.value_or(0.0f));
}

// Replaces the amount of the day instead of adding to it: 8 and then 12 leaves 12. The list holds
// a single entry for the whole day, and an amount of zero is kept as an empty list, which
// waterAmount reads back as 0.
void MNNote2::setWaterAmount(std::int64_t fluidOunces) {
    if (fluidOunces == 0) setWaters({});
    else setWaters({MNWaterNote::initWithAmount(fluidOunces)});
}

std::int64_t MNNote2::waterAmount() const { return waters_.empty() ? 0 : waters_.front().amount(); }

// ---- Day totals ---------------------------------------------------------------------------

float MNNote2::totalCaloriesBurned() const {
    float total = 0;
    for (const MNExerciseNote& entry : exercises_) total += static_cast<float>(RoundToDecimalPlaces(0, entry.calories()));
    return total;
}

// The calories are added as stored, without the rounding of each entry that totalCaloriesBurned
// does.
float MNNote2::totalCaloriesConsumed() const {
    float total = 0;
    for (const MNNutritionNote& entry : nutritions_) total += entry.calories();
    return total;
}

double MNNote2::totalSleepDuration() const {
    double total = 0;
    for (const MNSleepNote& entry : sleeps_) total += entry.duration();
    return total;
}

std::int64_t MNNote2::totalSteps() const {
    std::int64_t total = 0;
    for (const MNStepNote& entry : steps_) total += entry.count();
    return total;
}

float MNNote2::totalDistance() const {
    float total = 0;
    for (const MNStepNote& entry : steps_) total += static_cast<float>(RoundToDecimalPlaces(1, entry.distance()));
    return total;
}

// ---- Across notes -------------------------------------------------------------------------

std::vector<MNExerciseNote> MNNote2::recentExercises() {
    std::vector<MNExerciseNote> recent;
    std::optional<std::vector<MNNote2>> notes =
        notesFromDate(DateByAddingDaysKeepingLocalTime(foundation::Date::now(), -30));
    if (!notes) return recent;
    std::vector<std::int64_t> seen;
    for (const MNNote2& note : *notes) {
        for (const MNExerciseNote& entry : note.exercises_) {
            // Entries of other types are left out before the stdID is looked at, so they neither
            // appear in the result nor take the place of a standard exercise with the same number.
            if (entry.type() != MNLifestyleSourceStandard) continue;
            if (std::find(seen.begin(), seen.end(), entry.stdID()) != seen.end()) continue;
            seen.push_back(entry.stdID());
            recent.push_back(entry);
        }
    }
    return recent;
}

namespace {

// The step total kept in an other_data text; an unreadable text holds no steps.
std::int64_t totalStepsOfOtherData(const std::optional<std::string>& text) {
    std::optional<nlohmann::json> data = MNNote2::dictionaryFromOtherDataColumnText(text);
    if (!data) return 0;
    // An otherwise unused note takes the steps, so the total comes from the same parsing and the
    // same totalSteps as for a full note, and the two cannot drift apart.
    MNNote2 scratch;
    scratch.setStepsFromOtherDataDict(*data);
    return scratch.totalSteps();
}

} // namespace

// Divides by the days of the span, not by the number of notes, so days without a note lower the
// average. With 21000 steps from 20240101 up to 20240108 the span is 7 days and the result 3000.
// The result is rounded to a whole number.
float MNNote2::averageStepsFromYYYYMMDD(DayKey from, DayKey to) {
    // The notes of notesBetweenYYYYMMDD, of which only the steps are read.
    float total = 0;
    if (db_) {
        // A `to` of 0 leaves the range open at its end; any other value is the first day no longer
        // included.
        ResultSet rs = to == 0 ? db_->executeQuery("SELECT other_data FROM ptnotes2 where yyyymmdd >= ? ORDER BY "
                                                   "yyyymmdd",
                                                   {from})
                               : db_->executeQuery("SELECT other_data FROM ptnotes2 where yyyymmdd >= ? AND "
                                                   "yyyymmdd < ? ORDER BY yyyymmdd",
                                                   {from, to});
        while (rs.next()) total += static_cast<float>(totalStepsOfOtherData(rs.optionalStringForColumn("other_data")));
    }
    foundation::OptionalDate fromDate = DateFromDayKeyUTC(from);
    foundation::OptionalDate toDate = DateFromDayKeyUTC(to);
    // A key that gives no date makes the span count as one day.
    std::int32_t days = fromDate && toDate ? DaysBetweenDates(*fromDate, *toDate) : 1;
    // Keeps the divisor at 1 or more when both keys name the same day or `to` lies before `from`;
    // otherwise the division could be by zero or turn the sign.
    if (days < 1) days = 1;
    return std::round(total / static_cast<float>(days));
}

namespace {

// The smallest and largest reading of a note column above 0, each from one end of the column's
// partial index (two aggregates in one select would walk the whole index). A reading stored as
// text (an empty text in old stores) is no reading; text sorts above every number.
std::map<std::string, double> minMaxOfReadings(const DatabaseHandle& db, const std::string& column,
                                               const char* minKey, const char* maxKey) {
    double minimum = 0, maximum = 0;
    if (db) {
        // The bound 9e999 is beyond the range of a double and is read as infinity, so it lets
        // every number pass and keeps text out. SQLite uses a partial index only when the WHERE
        // terms show that the index condition holds, so check the query plan before dropping a
        // term that looks redundant.
        const std::string readings = "(" + column + ") FROM ptnotes2 WHERE " + column + " != 0 AND " + column +
                                     " > 0 AND " + column + " <= 9e999";
        ResultSet rs = db->executeQuery("SELECT (SELECT min" + readings + "), (SELECT max" + readings + ")");
        if (rs.next()) {
            minimum = rs.doubleForColumnIndex(0);
            maximum = rs.doubleForColumnIndex(1);
        }
    }
    return {{minKey, minimum}, {maxKey, maximum}};
}

std::string lowercased(std::string text) {
    // std::tolower is defined only for values of unsigned char and EOF; a plain char may be
    // negative for bytes above 0x7f, hence the cast.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Ids by count, highest first. Equal counts go by name without regard to case when `nameOf`
// is given; ids without a name come after the named ones, and the id itself settles the rest.
struct CountedID {
    std::string id;
    std::int64_t count = 0;
    std::optional<std::string> name;
};

// With `byName` false, nameOf is not called and no entry has a name, so equal counts are ordered
// by id alone. Ids compare as text: at equal counts "10" comes before "9". The list is taken by
// value because it is sorted and its ids are moved out.
template <typename NameOf>
std::vector<std::string> rankedIDs(std::vector<CountedID> counted, NameOf nameOf, bool byName) {
    if (byName) {
        // Names are needed only where counts tie.
        for (std::size_t i = 0; i < counted.size(); ++i) {
            // Looks for any other entry with the same count. Counts of 5, 3 and 3 look up two
            // names; the entry with 5 needs none, since its count already decides its place.
            for (std::size_t j = 0; j < counted.size(); ++j) {
                if (i != j && counted[i].count == counted[j].count) {
                    counted[i].name = nameOf(counted[i].id);
                    if (counted[i].name) counted[i].name = lowercased(*counted[i].name);
                    break;
                }
            }
        }
    }
    // Names are reached only at equal counts, and there every entry of the tie has had its lookup,
    // so the order is consistent. Ending on the id makes the result independent of the order in
    // which the entries were counted.
    std::sort(counted.begin(), counted.end(), [](const CountedID& a, const CountedID& b) {
        if (a.count != b.count) return a.count > b.count;
        if (a.name.has_value() != b.name.has_value()) return a.name.has_value();
        if (a.name && *a.name != *b.name) return *a.name < *b.name;
        return a.id < b.id;
    });
    std::vector<std::string> ids;
    ids.reserve(counted.size());
    for (CountedID& entry : counted) ids.push_back(std::move(entry.id));
    return ids;
}

// Counts the symptom ids of the symptoms texts in the first column of the rows, in first-seen
// order.
std::vector<CountedID> countSymptomIDs(ResultSet rs) {
    std::vector<CountedID> counted;
    std::unordered_map<std::int64_t, std::size_t> index;
    while (rs.next()) {
        SymptomUse::forEachSymptomID(rs.textForColumnIndex(0), [&](std::int64_t id) {
            // For a new id, counted.size() is the position the push below will fill. For a known
            // id, emplace changes nothing and gives back the earlier position, so either way
            // it->second is the entry to raise.
            auto [it, inserted] = index.emplace(id, counted.size());
            if (inserted) counted.push_back({std::to_string(id), 0, std::nullopt});
            counted[it->second].count += 1;
        });
    }
    return counted;
}

std::vector<std::string> rankedSymptomIDs(std::vector<CountedID> counted) {
    return rankedIDs(
        std::move(counted), [](const std::string&) -> std::optional<std::string> { return std::nullopt; }, false);
}

// The count of every note's symptoms kept for the handle, and whether one was asked for. Main
// thread only; a count under way asks the generation whether it is still wanted.
struct KeptSymptomUse {
    std::shared_ptr<SymptomUse> done;
    bool asked = false;
    bool counting = false;
};

KeptSymptomUse& keptSymptomUse() {
    static KeptSymptomUse kept;
    return kept;
}

// Raised by forgetSymptomUse. A count remembers the value it started with and gives up once the
// two differ, so a queued turn needs no cancelling.
std::atomic<std::uint64_t> symptomUseGeneration{0};

} // namespace

std::map<std::string, double> MNNote2::minMaxWeightValues() {
    return minMaxOfReadings(db_, "weight", "minimumWeight", "maximumWeight");
}

std::map<std::string, double> MNNote2::minMaxTempValues() {
    return minMaxOfReadings(db_, "temp", "minimumTemp", "maximumTemp");
}

// A minimum of 0 means that none has been found yet, which works because notes with a total of 0
// are skipped. Totals of 4000, 0, 9000 and 2500 give a minimum of 2500 and a maximum of 9000;
// without any steps both stay 0.
std::map<std::string, double> MNNote2::minMaxTotalStepValues() {
    double minimum = 0, maximum = 0;
    if (db_) {
        // Only the steps are needed: other_data is read without building the rest of the note.
        ResultSet rs = db_->executeQuery("SELECT other_data FROM ptnotes2");
        while (rs.next()) {
            auto total = static_cast<double>(totalStepsOfOtherData(rs.optionalStringForColumn("other_data")));
            if (total == 0) continue;
            if (total < minimum || minimum == 0) minimum = total;
            if (total > maximum) maximum = total;
        }
    }
    return {{"minimumTotalSteps", minimum}, {"maximumTotalSteps", maximum}};
}

std::vector<std::string> MNNote2::mostUsedSymptomIdsFromYYYYMMDD(DayKey from, std::size_t limit) {
    if (!db_) return {};
    std::vector<CountedID> counted =
        countSymptomIDs(db_->executeQuery("SELECT symptoms FROM ptnotes2 WHERE yyyymmdd >= ? AND symptoms != ''", {from}));
    std::vector<std::string> ids = rankedIDs(
        std::move(counted),
        [](const std::string& id) -> std::optional<std::string> {
            if (auto symptom = Symptom::symptomWithId(TextLongValue(id))) return symptom->name();
            return std::nullopt;
        },
        true);
    // The cut comes after the ranking, so a tie at the limit is settled by name and then id. The
    // check keeps resize from filling a shorter list with empty ids.
    if (ids.size() > limit) ids.resize(limit);
    return ids;
}

// Counts the pieces of each comma-separated text by their exact spelling, so "3" and "03" are two
// ids here, while symptoms are counted by number. A text of "3,,5,3" counts 3 twice and 5 once.
std::vector<std::string> MNNote2::mostUsedMoodIdsFromYYYYMMDD(DayKey from, std::size_t limit) {
    if (!db_) return {};
    std::vector<CountedID> counted;
    std::unordered_map<std::string, std::size_t> index;
    ResultSet rs = db_->executeQuery("SELECT moods FROM ptnotes2 WHERE yyyymmdd >= ? AND moods != ''", {from});
    while (rs.next()) {
        std::string text = rs.stringForColumnIndex(0);
        if (text.empty()) continue;
        std::size_t start = 0;
        for (;;) {
            std::size_t end = text.find(',', start);
            std::string piece = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
            // Each piece counts as written; an empty one names no mood.
            if (!piece.empty()) {
                auto [it, inserted] = index.emplace(piece, counted.size());
                if (inserted) counted.push_back({piece, 0, std::nullopt});
                counted[it->second].count += 1;
            }
            // The last piece has no comma after it, so the end is tested only after that piece has
            // been counted.
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    std::vector<std::string> ids = rankedIDs(
        std::move(counted),
        [](const std::string& id) -> std::optional<std::string> {
            if (auto mood = Mood::moodWithId(TextLongValue(id))) return mood->name();
            return std::nullopt;
        },
        true);
    if (ids.size() > limit) ids.resize(limit);
    return ids;
}

// Answers from the kept count if there is one and otherwise runs over the symptoms of all notes.
// Both ways end in rankedSymptomIDs, so they order equal counts alike. Threads other than the main
// one must take the query, because the kept state has no lock.
std::vector<std::string> MNNote2::mostUsedSymptomIds() {
    if (!db_) return {};
    if (foundation::onMainThread()) {
        KeptSymptomUse& kept = keptSymptomUse();
        // The kept count is used only when catchUp returns true; otherwise this call falls through
        // to the full query.
        if (kept.done && kept.done->catchUp()) {
            std::vector<CountedID> counted;
            counted.reserve(kept.done->counts().size());
            for (const auto& [id, count] : kept.done->counts())
                counted.push_back({std::to_string(id), count, std::nullopt});
            return rankedSymptomIDs(std::move(counted));
        }
        // A count undone by a rollback is taken again for the next call.
        if (kept.asked && !kept.counting) {
            // keepSymptomUse returns at once while `asked` is set, so it has to be cleared first.
            // The new count runs in later turns; this call still gets its answer from the query
            // below.
            kept.asked = false;
            keepSymptomUse();
        }
    }
    // Only the symptoms column, and no order: the ranking settles every tie.
    return rankedSymptomIDs(countSymptomIDs(db_->executeQuery("SELECT symptoms FROM ptnotes2 WHERE symptoms != ''")));
}

namespace {

// One slice of the count in a turn of the main loop, then the next in the next turn, so that the
// screens answer between two. On the main loop rather than a worker: a worker's turn would hold
// the handle just when the store closes it to put a restored file in its place.
void countSymptomUseInTurns(std::shared_ptr<SymptomUse> use, std::uint64_t generation) {
    foundation::dispatchMainNextTurn([use = std::move(use), generation] {
        // A turn of an abandoned count must leave before it touches the kept state, which may by
        // now belong to a newer count.
        if (symptomUseGeneration.load() != generation) return;
        const SymptomUse::Progress progress = use->step(SymptomUse::kNotesATurn);
        // Queues the next turn and leaves `counting` set. The code below runs only once the count
        // has ended, complete or not; if it is not complete, `done` stays empty and the next
        // mostUsedSymptomIds on the main thread starts again.
        if (progress == SymptomUse::Progress::Counting) return countSymptomUseInTurns(use, generation);
        KeptSymptomUse& kept = keptSymptomUse();
        kept.counting = false;
        if (progress == SymptomUse::Progress::Done) kept.done = use;
    });
}

} // namespace

void MNNote2::keepSymptomUse() {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Asked for already on this handle: the count under way, or kept, goes on.
    if (keptSymptomUse().asked) return;
    // Raises the generation before it is read below, so a turn still queued from an earlier count
    // sees a different number and stops.
    forgetSymptomUse();
    // `asked` is still false here, so a call made before there is a handle does not block a later
    // one.
    if (!db_) return;
    KeptSymptomUse& kept = keptSymptomUse();
    kept.asked = true;
    kept.counting = true;
    const std::uint64_t generation = symptomUseGeneration.load();
    // The generation goes in twice: the callback lets the count ask in the middle of a step
    // whether it is still wanted, and the number lets a queued turn check before it starts one.
    countSymptomUseInTurns(
        std::make_shared<SymptomUse>(db_, [generation] { return symptomUseGeneration.load() == generation; }),
        generation);
}

// A turn already queued holds its own reference to the count, so clearing the kept state does not
// destroy the object under it; that turn ends at its generation check.
void MNNote2::forgetSymptomUse() {
    ++symptomUseGeneration;
    keptSymptomUse() = {};
}

// A kept count belongs to the handle it was made with, so it is dropped here. A new one starts
// only when keepSymptomUse is called again.
void MNNote2::useDatabase(DatabaseHandle db) {
    MENOLIA_ASSERT_MAIN_THREAD();
    db_ = std::move(db);
    forgetSymptomUse();
}

// ---- Export for the TTC script module -----------------------------------------------------

namespace {

// One attribute of a note's record for the TTC script module.
using TTCValue = std::variant<std::int64_t, float, std::string>;
// The key is a bare pointer and must outlive the table, which lasts as long as the program. The
// reader is a plain function pointer, so the lambdas in the table cannot capture anything.
struct TTCField {
    const char* key;
    TTCValue (*value)(const MNNote2&);
};

// Every attribute, by key in the order the JSON text writes object keys (sorted by bytes).
const std::vector<TTCField>& ttcFields() {
    namespace k = other_data_keys;
    using N = const MNNote2&;
    // Built and sorted once, on the first call; the language makes this initialisation safe across
    // threads. Positions in the table stay fixed afterwards, which the masks of ttcExcludedMask
    // rely on.
    static const std::vector<TTCField> fields = [] {
        std::vector<TTCField> list = {
            {"id", [](N n) -> TTCValue { return n.primaryKey(); }},
            {"yyyymmdd", [](N n) -> TTCValue { return std::int64_t{n.yyyymmdd()}; }},
            {"intimate", [](N n) -> TTCValue { return std::int64_t{n.intimate() ? 1 : 0}; }},
            {"remark", [](N n) -> TTCValue { return n.remark().value_or(std::string()); }},
            {"weight", [](N n) -> TTCValue { return n.weight(); }},
            {"temp", [](N n) -> TTCValue { return n.temperature(); }},
            {"symptoms", [](N n) -> TTCValue { return n.symptomsColumnText(); }},
            {"pills", [](N n) -> TTCValue { return n.pillsColumnText(); }},
            {"moods", [](N n) -> TTCValue { return n.moodsColumnText(); }},
            {"cm", [](N n) -> TTCValue { return std::int64_t{n.cm()}; }},
            {"co_position", [](N n) -> TTCValue { return std::int64_t{n.coPosition()}; }},
            {"co_texture", [](N n) -> TTCValue { return std::int64_t{n.coTexture()}; }},
            {"co_opening", [](N n) -> TTCValue { return std::int64_t{n.coOpening()}; }},
            {k::TtcOpk, [](N n) -> TTCValue { return std::int64_t{n.ttcOpk()}; }},
            {k::TtcFm, [](N n) -> TTCValue { return std::int64_t{n.ttcFm()}; }},
            {k::TtcFerning, [](N n) -> TTCValue { return std::int64_t{n.ttcFern()}; }},
            {k::TtcOvw, [](N n) -> TTCValue { return std::int64_t{n.ttcOvw()}; }},
            {k::TtcArtiInsem, [](N n) -> TTCValue { return std::int64_t{n.ttcArtiInsem()}; }},
            {k::TtcIntraInsem, [](N n) -> TTCValue { return std::int64_t{n.ttcIntraInsem()}; }},
            {k::TtcVitro, [](N n) -> TTCValue { return std::int64_t{n.ttcVitro()}; }},
            {k::PregnancyTest, [](N n) -> TTCValue { return std::int64_t{n.pregnancyTest()}; }},
            {k::TempHHMMSS, [](N n) -> TTCValue { return std::int64_t{n.temphhmmss()}; }},
            {k::TempDisregarded, [](N n) -> TTCValue { return std::int64_t{n.tempDisregarded()}; }},
            {k::IntimateProtected, [](N n) -> TTCValue { return std::int64_t{n.intimateProtected()}; }},
            {k::IntimateOrgasm, [](N n) -> TTCValue { return std::int64_t{n.intimateOrgasm()}; }},
            {k::IntimatePosition, [](N n) -> TTCValue { return std::int64_t{n.intimatePosition()}; }},
            {"total_steps", [](N n) -> TTCValue { return n.totalSteps(); }},
        };
        // Converting one key to std::string compares the characters; comparing the two pointers
        // would order by address. The order must match that of nlohmann's sorted objects, so that
        // the directly written text has its keys in the same order as a dumped record.
        std::sort(list.begin(), list.end(), [](const TTCField& a, const TTCField& b) { return std::string(a.key) < b.key; });
        return list;
    }();
    return fields;
}

// Which fields of ttcFields() a record leaves out.
std::vector<bool> ttcExcludedMask(const std::vector<std::string>& excluded) {
    const auto& fields = ttcFields();
    std::vector<bool> mask(fields.size(), false);
    for (std::size_t i = 0; i < fields.size(); ++i)
        mask[i] = std::find(excluded.begin(), excluded.end(), fields[i].key) != excluded.end();
    return mask;
}

// Must treat each kind of value as appendTTCText does; in both, floats pass through
// JSONNumberFromFloat, so the two exports give the same numbers.
nlohmann::json ttcJSON(const TTCValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    if (const auto* real = std::get_if<float>(&value)) return JSONNumberFromFloat(*real);
    return std::get<std::string>(value);
}

// The text `dump` gives for the value (invalid UTF-8 replaced, as the script calls write it).
void appendTTCText(std::string& out, const TTCValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) {
        // The longest 64-bit value, -9223372036854775808, takes 20 characters, so the buffer is
        // always large enough and `ec` needs no test. to_chars writes no terminator, hence the
        // append up to `end`.
        char buffer[24];
        auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, *number);
        out.append(buffer, end);
    } else if (const auto* real = std::get_if<float>(&value)) {
        out += foundation::jsonForReaders(JSONNumberFromFloat(*real));
    } else {
        const std::string& text = std::get<std::string>(value);
        // Most texts are lists of numbers: printable ASCII without quotes or backslashes stands
        // as it is; anything else is escaped by the serialiser.
        const bool plain = std::all_of(text.begin(), text.end(), [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 0x20 && u < 0x7f && c != '"' && c != '\\';
        });
        if (plain) {
            out += '"';
            out += text;
            out += '"';
        } else {
            out += foundation::jsonForReaders(nlohmann::json(text));
        }
    }
}

} // namespace

nlohmann::json MNNote2::dataToTTCJSExcludingAttributes(const std::vector<std::string>& excluded) const {
    const auto& fields = ttcFields();
    const std::vector<bool> skip = ttcExcludedMask(excluded);
    nlohmann::json record = nlohmann::json::object();
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (!skip[i]) record[fields[i].key] = ttcJSON(fields[i].value(*this));
    return record;
}

// Builds a JSON value for each record; appendDataForTTCJSBetweenYYYYMMDD covers the same notes and
// fields without these intermediate objects.
nlohmann::json MNNote2::allDataForTTCJSBetweenYYYYMMDD(DayKey from, DayKey to,
                                                       const std::vector<std::string>& excluded) {
    nlohmann::json records = nlohmann::json::array();
    for (const MNNote2& note : notesBetweenYYYYMMDD(from, to)) {
        records.push_back(note.dataToTTCJSExcludingAttributes(excluded));
    }
    return records;
}

// Writes the records without the enclosing brackets, so several ranges can be joined in one array.
// `afterOthers` says that a record already stands before this place and a comma is due. A result
// of 0 means `out` is unchanged, so the caller must not count this range as a record written.
std::size_t MNNote2::appendDataForTTCJSBetweenYYYYMMDD(std::string& out, DayKey from, DayKey to,
                                                       const std::vector<std::string>& excluded, bool afterOthers) {
    const auto& fields = ttcFields();
    const std::vector<bool> skip = ttcExcludedMask(excluded);
    const std::vector<MNNote2> notes = notesBetweenYYYYMMDD(from, to);
    bool separate = afterOthers;
    for (const MNNote2& note : notes) {
        if (separate) out += ',';
        separate = true;
        out += '{';
        bool first = true;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (skip[i]) continue;
            // The comma depends on the first field written, not on i == 0, because the mask may
            // leave out the first fields of the table.
            if (!first) out += ',';
            first = false;
            out += '"';
            // Keys are written as they stand, so a key added to ttcFields() must not contain
            // characters that JSON has to escape.
            out += fields[i].key;
            out += "\":";
            appendTTCText(out, fields[i].value(note));
        }
        out += '}';
    }
    return notes.size();
}
