// Writing an edited copy of a day's note without losing what other writers stored meanwhile:
// the watch, the health imports and a restore may change the day while an editor holds its copy.

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>

#include "model/MNNote2.h"
#include "model/TextFunctions.h"

namespace {

// Entries of a list compared by their stored form.
template <typename T>
nlohmann::json stored(const T& entry) {
    if constexpr (requires { entry.asDictionary().value(); }) return entry.asDictionary().value_or(nlohmann::json());
    else return entry.asDictionary();
}

// Equal entries are separate records (two equal meals are two meals), so lists are compared by
// how many times each stored form occurs.
template <typename T>
std::map<nlohmann::json, int> formCounts(const std::vector<T>& list) {
    std::map<nlohmann::json, int> counts;
    for (const T& entry : list) ++counts[stored(entry)];
    return counts;
}

// The editor's list in its order, with what other writers changed since `loaded` applied on
// top: entries they added (beyond the loaded count of that form) appended in their order, and
// entries they removed taken off the end.
template <typename T>
std::vector<T> mergedList(const std::vector<T>& loaded, const std::vector<T>& edited, const std::vector<T>& target) {
    const std::map<nlohmann::json, int> loadedCounts = formCounts(loaded);
    const std::map<nlohmann::json, int> targetCounts = formCounts(target);
    auto countIn = [](const std::map<nlohmann::json, int>& counts, const nlohmann::json& form) {
        auto it = counts.find(form);
        return it == counts.end() ? 0 : it->second;
    };

    std::map<nlohmann::json, int> removedElsewhere;
    for (const auto& [form, n] : loadedCounts)
        if (int gone = n - countIn(targetCounts, form); gone > 0) removedElsewhere[form] = gone;
    std::vector<T> merged;
    for (auto it = edited.rbegin(); it != edited.rend(); ++it) {
        auto gone = removedElsewhere.find(stored(*it));
        if (gone != removedElsewhere.end() && gone->second > 0) {
            --gone->second;
            continue;
        }
        merged.push_back(*it);
    }
    std::reverse(merged.begin(), merged.end());

    std::map<nlohmann::json, int> seen;
    for (const T& entry : target) {
        nlohmann::json form = stored(entry);
        if (++seen[form] > countIn(loadedCounts, form)) merged.push_back(entry);
    }
    return merged;
}

template <typename Get, typename Set>
void takeIfChanged(const MNNote2& loaded, const MNNote2& edited, MNNote2& target, Get get, Set set) {
    if (!(get(loaded) == get(edited))) set(target, get(edited));
}

} // namespace

bool MNNote2::saveChanges(const MNNote2& loaded, const MNNote2& edited, MNNote2* written) {
    if (!db_) return false;
    std::optional<MNNote2> current = noteOnYYYYMMDD(edited.yyyymmdd());
    MNNote2 target = current.value_or(MNNote2());
    if (!current) target.setYyyymmdd(edited.yyyymmdd());

    // Values compared as they are stored: a float that round-trips through the table is no change.
    auto nearly = [](float a, float b) { return IsNearlyEqual(a, b, 0.0001); };
    if (loaded.remark() != edited.remark()) target.setRemark(edited.remark());
    if (!nearly(loaded.weight(), edited.weight())) target.setWeight(edited.weight());
    if (!nearly(loaded.temperature(), edited.temperature())) target.setTemperature(edited.temperature());

#define MN_TAKE(field, setter)                                                                             \
    takeIfChanged(loaded, edited, target, [](const MNNote2& n) { return n.field(); },                     \
                  [](MNNote2& n, auto v) { n.setter(v); })
    MN_TAKE(intimate, setIntimate);
    MN_TAKE(cm, setCm);
    MN_TAKE(coPosition, setCoPosition);
    MN_TAKE(coTexture, setCoTexture);
    MN_TAKE(coOpening, setCoOpening);
    MN_TAKE(ttcOpk, setTtcOpk);
    MN_TAKE(ttcFm, setTtcFm);
    MN_TAKE(ttcFern, setTtcFern);
    MN_TAKE(ttcOvw, setTtcOvw);
    MN_TAKE(ttcArtiInsem, setTtcArtiInsem);
    MN_TAKE(ttcIntraInsem, setTtcIntraInsem);
    MN_TAKE(ttcVitro, setTtcVitro);
    MN_TAKE(pregnancyTest, setPregnancyTest);
    MN_TAKE(temphhmmss, setTemphhmmss);
    MN_TAKE(tempDisregarded, setTempDisregarded);
    MN_TAKE(intimateProtected, setIntimateProtected);
    MN_TAKE(intimateOrgasm, setIntimateOrgasm);
    MN_TAKE(intimatePosition, setIntimatePosition);
#undef MN_TAKE

    // Symptoms by id: a level set or changed, an entry removed.
    for (const NoteSymptomEntry& entry : loaded.symptoms())
        if (!edited.hasSymptomWithId(entry.objectKey.primaryKey())) target.removeSymptom(entry.objectKey);
    for (const NoteSymptomEntry& entry : edited.symptoms())
        if (loaded.valueForSymptom(entry.objectKey) != entry.valueKey ||
            !loaded.hasSymptomWithId(entry.objectKey.primaryKey()))
            target.addSymptom(entry.objectKey, entry.valueKey);
    for (const Mood& mood : loaded.moods())
        if (!edited.hasMoodWithId(mood.primaryKey())) target.removeMood(mood);
    for (const Mood& mood : edited.moods())
        if (!loaded.hasMoodWithId(mood.primaryKey())) target.addMood(mood);
    for (const MNPill& pill : loaded.pills())
        if (!edited.hasPillWithId(pill.primaryKey())) target.removePill(pill);
    for (const MNPill& pill : edited.pills())
        if (!loaded.hasPillWithId(pill.primaryKey())) target.addPill(pill);

    auto sameInfo = [](const std::optional<MNPregnancyInfoNote>& a, const std::optional<MNPregnancyInfoNote>& b) {
        if (a.has_value() != b.has_value()) return false;
        return !a || a->asDictionary() == b->asDictionary();
    };
    if (!sameInfo(loaded.pregnancyInfoNote(), edited.pregnancyInfoNote()))
        target.setPregnancyInfoNote(edited.pregnancyInfoNote());
    if (!std::equal(loaded.exercises().begin(), loaded.exercises().end(), edited.exercises().begin(),
                    edited.exercises().end(), [](auto& a, auto& b) { return stored(a) == stored(b); }))
        target.setExercises(mergedList(loaded.exercises(), edited.exercises(), target.exercises()));
    if (!std::equal(loaded.nutritions().begin(), loaded.nutritions().end(), edited.nutritions().begin(),
                    edited.nutritions().end(), [](auto& a, auto& b) { return stored(a) == stored(b); }))
        target.setNutritions(mergedList(loaded.nutritions(), edited.nutritions(), target.nutritions()));
    if (!std::equal(loaded.sleeps().begin(), loaded.sleeps().end(), edited.sleeps().begin(), edited.sleeps().end(),
                    [](auto& a, auto& b) { return stored(a) == stored(b); }))
        target.setSleeps(mergedList(loaded.sleeps(), edited.sleeps(), target.sleeps()));
    if (!std::equal(loaded.steps().begin(), loaded.steps().end(), edited.steps().begin(), edited.steps().end(),
                    [](auto& a, auto& b) { return stored(a) == stored(b); }))
        target.setSteps(mergedList(loaded.steps(), edited.steps(), target.steps()));
    if (!std::equal(loaded.waters().begin(), loaded.waters().end(), edited.waters().begin(), edited.waters().end(),
                    [](auto& a, auto& b) { return stored(a) == stored(b); }))
        target.setWaters(mergedList(loaded.waters(), edited.waters(), target.waters()));

    bool saved = target.save();
    if (written) *written = target;
    return saved;
}
