#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/DateFunctions.h"
#include "model/Database.h"
#include "model/LegacyNoteItems.h"
#include "model/Mood.h"
#include "model/Symptom.h"
#include "platform/foundation/Date.h"

// The daily note of the older schema: a row of ptnotes with its remark, mood, symptom,
// temperature and weight items in separate tables. Nothing current writes these rows; they are
// the source of the copy into the current daily note. An empty item list means none.
class MNNote {
public:
    MNNote() = default;

    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState() { db_.reset(); }

    // ---- Queries; none when no row matched ----
    static std::optional<std::vector<MNNote>> allNotes();
    static std::optional<std::vector<MNNote>> allWeightNotes();
    static std::optional<std::vector<MNNote>> allSymptomNotes();
    static std::optional<std::vector<MNNote>> allTemperatureNotes();
    static std::optional<std::vector<MNNote>> notesBeforeDate(foundation::Date date);
    static std::optional<std::vector<MNNote>> notesFromDate(foundation::Date date);
    static std::optional<std::vector<MNNote>> notesFromDate(foundation::Date from, foundation::Date to);
    static std::optional<std::vector<MNNote>> noteOnMonth(int month, int year);

    static std::optional<MNNote> noteOnMonth(int month, int day, int year);
    static std::optional<MNNote> weightNoteOnMonth(int month, int day, int year);
    static std::optional<MNNote> temperatureNoteOnMonth(int month, int day, int year);
    static std::optional<MNNote> symptomNoteOnMonth(int month, int day, int year);
    // The first note stored with a date inside the local day of `date`.
    static std::optional<MNNote> noteOnDate(foundation::Date date);

    // Fills yyyymmdd from the date column, for rows dated after 1970. The result of the last
    // update; true when there was nothing to do (also without a ptnotes table).
    [[nodiscard]] static bool migrateDatesToMMDDYYYY();

    [[nodiscard]] bool save();
    [[nodiscard]] bool remove();
    std::string description() const;

    std::int64_t primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    // The day rebuilt from yyyymmdd (local midnight); none for a day without a local midnight.
    foundation::OptionalDate date() const;
    foundation::Date storedDate() const { return date_; }
    void setDate(foundation::Date date) { date_ = date; }
    DayKey yyyymmdd() const { return yyyymmdd_; }
    void setYyyymmdd(DayKey key) { yyyymmdd_ = key; }
    bool intimate() const { return intimate_; }
    void setIntimate(bool intimate) { intimate_ = intimate; }
    const std::vector<Remark>& remarks() const { return remarks_; }
    void setRemarks(std::vector<Remark> remarks) { remarks_ = std::move(remarks); }
    const std::vector<Mood>& moods() const { return moods_; }
    void setMoods(std::vector<Mood> moods) { moods_ = std::move(moods); }
    const std::vector<NoteSymptomEntry>& symptoms() const { return symptoms_; }
    void setSymptoms(std::vector<NoteSymptomEntry> symptoms) { symptoms_ = std::move(symptoms); }
    const std::vector<Temperature>& temperatures() const { return temperatures_; }
    void setTemperatures(std::vector<Temperature> temperatures) { temperatures_ = std::move(temperatures); }
    const std::vector<Weight>& weights() const { return weights_; }
    void setWeights(std::vector<Weight> weights) { weights_ = std::move(weights); }

private:
    // The note's row and its item rows, inside the unit save() holds.
    bool writeRows(Database& db);

    enum Items : unsigned {
        RemarkItems = 1,
        MoodItems = 2,
        SymptomItems = 4,
        TemperatureItems = 8,
        WeightItems = 16,
        AllItems = 31,
    };
    static std::optional<std::vector<MNNote>> notesFromQuery(const std::string& sql, const SqlArgs& args,
                                                             unsigned items, bool keepOnlyWithItems);
    static std::optional<MNNote> noteOnDayKey(DayKey key, unsigned items);
    static MNNote noteFromRow(const ResultSet& rs);
    struct ItemIds;
    static ItemIds readAllItemIds(unsigned items);
    ItemIds readItemIds(unsigned items) const;
    void loadItems(const ItemIds& ids);

    static inline DatabaseHandle db_;

    std::int64_t primaryKey_ = -1;
    foundation::Date date_{0};
    DayKey yyyymmdd_ = 0;
    bool intimate_ = false;
    std::vector<Remark> remarks_;
    std::vector<Mood> moods_;
    std::vector<NoteSymptomEntry> symptoms_;
    std::vector<Temperature> temperatures_;
    std::vector<Weight> weights_;
};
