#include "model/MNNote2.h"

#include <string>

#include "model/MNNote.h"

void MNNote2::resetClassState() {
    db_.reset();
    delegate_.reset();
}

bool MNNote2::migrateAllPTNotes() {
    if (!db_) return false;
    std::optional<std::vector<MNNote>> notes = MNNote::allNotes();
    if (!notes || notes->empty()) return false;
    bool result = false;
    for (const MNNote& note : *notes) {
        std::string symptoms;
        for (const NoteSymptomEntry& entry : note.symptoms()) {
            if (!symptoms.empty()) symptoms += ",";
            symptoms += std::to_string(entry.objectKey.primaryKey()) + ":" + std::to_string(entry.valueKey);
        }
        std::string moods;
        for (const Mood& mood : note.moods()) {
            if (!moods.empty()) moods += ",";
            moods += std::to_string(mood.primaryKey());
        }
        std::string remark = note.remarks().empty() ? std::string() : note.remarks().front().description();
        double weight = note.weights().empty() ? 0 : note.weights().front().value();
        double temperature = note.temperatures().empty() ? 0 : note.temperatures().front().value();
        result = db_->executeUpdate(
            "INSERT INTO ptnotes2 (yyyymmdd, intimate, remark, weight, temp, symptoms, moods) values (?, ?, ?, ?, ?, ?, ?)",
            {note.yyyymmdd(), note.intimate(), remark, weight, temperature, symptoms, moods});
        // The copy runs inside the schema step's transaction; a failure undoes it all.
        if (!result) return false;
    }
    return result;
}
