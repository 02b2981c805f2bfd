#include "model/SymptomUse.h"

#include <utility>

namespace {

// The log holds each write's old and new key and text; a column without a type keeps a value
// as written, so the log reads as the notes read. A text that names nothing is not logged.
constexpr const char* kLogStatements[] = {
    "CREATE TEMP TABLE IF NOT EXISTS symptom_use_log (old_pk INTEGER, old_symptoms, new_pk INTEGER, new_symptoms)",
    "CREATE TEMP TRIGGER IF NOT EXISTS symptom_use_inserted AFTER INSERT ON ptnotes2 WHEN NEW.symptoms != '' "
    "BEGIN INSERT INTO symptom_use_log VALUES (NULL, NULL, NEW.pk, NEW.symptoms); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS symptom_use_deleted AFTER DELETE ON ptnotes2 WHEN OLD.symptoms != '' "
    "BEGIN INSERT INTO symptom_use_log VALUES (OLD.pk, OLD.symptoms, NULL, NULL); END",
    "CREATE TEMP TRIGGER IF NOT EXISTS symptom_use_updated AFTER UPDATE ON ptnotes2 "
    "WHEN OLD.symptoms IS NOT NEW.symptoms OR OLD.pk IS NOT NEW.pk "
    "BEGIN INSERT INTO symptom_use_log VALUES (OLD.pk, OLD.symptoms, NEW.pk, NEW.symptoms); END",
};

} // namespace

SymptomUse::SymptomUse(std::weak_ptr<Database> db, std::function<bool()> wanted)
    : db_(std::move(db)), wanted_(std::move(wanted)) {}

void SymptomUse::add(std::string_view text, std::int64_t sign) {
    forEachSymptomID(text, [&](std::int64_t id) {
        auto it = counts_.try_emplace(id, 0).first;
        it->second += sign;
        // An id no note names any more is not listed, as a fresh count would not list it.
        if (it->second <= 0) counts_.erase(it);
    });
}

bool SymptomUse::takeLog(Database& db) {
    ResultSet rs =
        db.executeQuery("SELECT old_pk, old_symptoms, new_pk, new_symptoms FROM temp.symptom_use_log ORDER BY rowid");
    // While counting, a note above the slices read so far is read as it stands by a later slice.
    auto counted = [&](int column) {
        if (rs.columnIndexIsNull(column)) return false;
        return progress_ == Progress::Done || (through_ && rs.longForColumnIndex(column) <= *through_);
    };
    while (rs.next()) {
        if (counted(0)) add(rs.textForColumnIndex(1), -1);
        if (counted(2)) add(rs.textForColumnIndex(3), +1);
    }
    if (rs.failed()) return false;
    rs.close();
    return db.executeUpdate("DELETE FROM temp.symptom_use_log");
}

// A turn ends with its unit committed, also when the count fails: a rollback of ours would
// tell every cache of the handle that rows may be gone.
SymptomUse::Progress SymptomUse::endTurn(Database::Transaction& unit, Database& db, Progress progress) {
    if (progress != Progress::Failed) rollbacks_ = db.rollbackCount();
    if (!unit.commit()) progress = Progress::Failed;
    return progress_ = progress;
}

SymptomUse::Progress SymptomUse::step(std::size_t notes) {
    if (progress_ != Progress::Counting) return progress_;
    std::shared_ptr<Database> db = db_.lock();
    if (!db) return progress_ = Progress::Failed;
    Database::Transaction unit(*db);
    if (!unit.active()) return progress_ = Progress::Failed;
    if (!wanted_()) return endTurn(unit, *db, Progress::Failed);
    if (!started_) {
        for (const char* statement : kLogStatements)
            if (!db->executeUpdate(statement)) return endTurn(unit, *db, Progress::Failed);
        // What was logged before is in the notes the slices read.
        if (!db->executeUpdate("DELETE FROM temp.symptom_use_log")) return endTurn(unit, *db, Progress::Failed);
        started_ = true;
    } else if (!takeLog(*db)) {
        return endTurn(unit, *db, Progress::Failed);
    }
    const auto limit = static_cast<std::int64_t>(notes);
    ResultSet rs = through_ ? db->executeQuery("SELECT pk, symptoms FROM ptnotes2 WHERE pk > ? AND symptoms != '' "
                                               "ORDER BY pk LIMIT ?",
                                               {*through_, limit})
                            : db->executeQuery("SELECT pk, symptoms FROM ptnotes2 WHERE symptoms != '' ORDER BY pk "
                                               "LIMIT ?",
                                               {limit});
    std::int64_t read = 0;
    while (rs.next()) {
        through_ = rs.longForColumnIndex(0);
        add(rs.textForColumnIndex(1), +1);
        ++read;
    }
    const bool failed = rs.failed();
    rs.close();
    if (failed) return endTurn(unit, *db, Progress::Failed);
    return endTurn(unit, *db, read < limit ? Progress::Done : Progress::Counting);
}

bool SymptomUse::catchUp() {
    if (progress_ != Progress::Done) return false;
    std::shared_ptr<Database> db = db_.lock();
    if (!db) {
        progress_ = Progress::Failed;
        return false;
    }
    Database::Transaction unit(*db);
    if (!unit.active()) {
        progress_ = Progress::Failed;
        return false;
    }
    // Writes taken from the log inside a unit that was then rolled back are counted though undone.
    const bool ok = wanted_() && db->rollbackCount() == rollbacks_ && takeLog(*db);
    return endTurn(unit, *db, ok ? Progress::Done : Progress::Failed) == Progress::Done;
}
