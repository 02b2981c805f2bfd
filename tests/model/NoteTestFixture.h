/*
 * Gives daily-note tests a file database whose tables and catalogue rows have fixed keys, so that
 * a test can name a symptom, mood or pill by number. The constructor works in order: tables, rows,
 * the one handle passed to the model classes, the preloads, then the recording delegate. Those
 * classes hold what they are given as class-wide state, so the destructor resets it before the
 * next test. The helpers write and read rows by plain SQL beside the model, which lets a test
 * check what the model stored without asking the model.
 */
#pragma once
// A small open database with the note and catalogue tables, for the daily-note tests.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "model/Database.h"
#include "model/MNExercise.h"
#include "model/MNModelChangeDelegate.h"
#include "model/MNNote2.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/RegisteredDefaults.h"
#include "model/Symptom.h"
#include "platform/foundation/Folders.h"
#include "tests/support/DayNotes.h"
#include "tests/support/TestEnvironment.h"

namespace notetest {

// Remembers the note calls in order as "willSave 20180402" and so on.
class RecordingDelegate : public MNModelChangeDelegate {
public:
    // The day key is read while the call runs, so an entry keeps the day the note had at that
    // moment, even if the note is moved to another day later.
    void willSave(const MNNote2& note) override { calls.push_back("willSave " + std::to_string(note.yyyymmdd())); }
    void didSave(const MNNote2& note) override { calls.push_back("didSave " + std::to_string(note.yyyymmdd())); }
    void willRemove(const MNNote2& note) override { calls.push_back("willRemove " + std::to_string(note.yyyymmdd())); }
    void didRemove(const MNNote2& note) override { calls.push_back("didRemove " + std::to_string(note.yyyymmdd())); }
    void willRemoveAll() override { calls.push_back("willRemoveAll"); }
    void didRemoveAll() override { calls.push_back("didRemoveAll"); }
    std::vector<std::string> calls;
};

class NoteTest : public testsupport::AppTest {
protected:
    NoteTest() {
        RegisterDefaultSettings();
        // The base class is constructed first, so its set-up is in place before the documents
        // folder is asked for. The CREATE TABLE statements below have no IF NOT EXISTS: they fail
        // if the file already holds these tables.
        db = Database::open(foundation::Folders::documents() / "notes.sqlite", Database::OpenMode::ReadWriteCreate);
        for (const char* sql : {
                 "CREATE TABLE ptnotes2 ('pk' INTEGER PRIMARY KEY, 'yyyymmdd' INTEGER DEFAULT 0, 'intimate' INTEGER "
                 "DEFAULT 0, 'remark' TEXT, 'weight' FLOAT DEFAULT 0, 'temp' FLOAT DEFAULT 0, 'symptoms' TEXT, "
                 "'moods' TEXT, 'cm' INTEGER DEFAULT 0, 'co_position' INTEGER DEFAULT 0, 'co_texture' INTEGER "
                 "DEFAULT 0, 'co_opening' INTEGER DEFAULT 0, 'pill' INTEGER DEFAULT 0, 'pills' TEXT, 'other_data' "
                 "TEXT)",
                 "CREATE TABLE symptoms ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' "
                 "INTEGER, 'custom' INTEGER DEFAULT 0, 'value_map' TEXT)",
                 "CREATE TABLE moods ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, "
                 "'custom' INTEGER DEFAULT 0)",
                 "CREATE TABLE pills ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER)",
                 "CREATE TABLE fitbit_exercises ('pk' INTEGER PRIMARY KEY, 'act_id' TEXT, 'name' TEXT)",
             }) {
            // EXPECT and not ASSERT, because ASSERT returns from the function, which gtest does
            // not support in a constructor. A failed statement is reported and the set-up goes on.
            EXPECT_TRUE(db->executeUpdate(sql)) << sql;
        }
        // Symptoms 1..9; 5 is "Flow Notes"; 8 and 9 are custom.
        const char* symptomNames[] = {"Acne", "Bloating", "Cramps", "Headaches", "Flow Notes",
                                      "Backache", "Nausea", "my itch", "Zest"};
        // Keys are given explicitly as i + 1: index 4 becomes symptom 5, and i >= 7 marks indexes
        // 7 and 8, so keys 8 and 9, as custom. The bound is written by hand and must follow the
        // array.
        for (int i = 0; i < 9; ++i) {
            EXPECT_TRUE(db->executeUpdate("INSERT INTO symptoms (pk, name, image_name, hidden, custom, value_map) values (?, ?, "
                                          "'', 0, ?, '')",
                                          {i + 1, symptomNames[i], i >= 7}));
        }
        const char* moodNames[] = {"Happy", "sad", "Angry", "calm"};
        for (int i = 0; i < 4; ++i) {
            EXPECT_TRUE(db->executeUpdate("INSERT INTO moods (pk, name, image_name, hidden, custom) values (?, ?, '', 0, 0)",
                                          {i + 1, moodNames[i]}));
        }
        for (int i = 0; i < 3; ++i) {
            EXPECT_TRUE(db->executeUpdate("INSERT INTO pills (pk, name, image_name, hidden) values (?, ?, '', 0)",
                                          {i + 1, "Pill " + std::to_string(i + 1)}));
        }
        // The rows are in and the handles are set before the preloads run, since a preload reaches
        // the catalogue only through the handle its class was given.
        MNNote2::useDatabase(db);
        Symptom::useDatabase(db);
        Mood::useDatabase(db);
        MNPill::useDatabase(db);
        MNExercise::useDatabaseForFitbit(db);
        Symptom::preload();
        Mood::preload();
        MNPill::preload();
        delegate = std::make_shared<RecordingDelegate>();
        MNNote2::setDelegate(delegate);
    }

    ~NoteTest() override {
        // This body runs before the members and the base class are destroyed, so the model classes
        // let go of their state while the database handle and the delegate still exist.
        MNNote2::resetClassState();
        Symptom::resetClassState();
        Mood::resetClassState();
        MNPill::resetClassState();
        MNExercise::resetClassState();
    }

    // Inserts a raw row and answers its key.
    std::int64_t insertRow(DayKey day, const std::string& symptoms = "", const std::string& moods = "",
                           const std::string& pills = "", const std::string& otherData = "", double weight = 0,
                           double temp = 0) {
        // Goes round MNNote2, so the delegate records nothing. Arguments left out are stored as
        // empty text or 0, not NULL, and columns not named here, such as pill, take the table's
        // default.
        EXPECT_TRUE(db->executeUpdate("INSERT INTO ptnotes2 (yyyymmdd, remark, weight, temp, symptoms, moods, pills, "
                                      "other_data) values (?, '', ?, ?, ?, ?, ?, ?)",
                                      {day, weight, temp, symptoms, moods, pills, otherData}));
        return db->lastInsertRowId();
    }

    int rowCount() {
        ResultSet rs = db->executeQuery("SELECT count(*) FROM ptnotes2");
        // -1 keeps a count that could not be read apart from an empty table, which answers 0.
        return rs.next() ? static_cast<int>(rs.longForColumnIndex(0)) : -1;
    }

    std::string column(std::int64_t pk, const std::string& name) {
        ResultSet rs = db->executeQuery("SELECT * FROM ptnotes2 WHERE pk=?", {pk});
        // The marker text keeps a missing row apart from a row whose column is empty.
        return rs.next() ? rs.stringForColumn(name) : std::string("<no row>");
    }

    bool columnIsNull(std::int64_t pk, const std::string& name) {
        ResultSet rs = db->executeQuery("SELECT * FROM ptnotes2 WHERE pk=?", {pk});
        // False for a missing row as well as for a value, so a false answer alone does not show
        // that the row exists.
        return rs.next() && rs.columnIsNull(name);
    }

    // These three dereference the lookup unchecked, so pk must be in the seeded catalogue: 1 to 9
    // for symptoms, 1 to 4 for moods, 1 to 3 for pills.
    static Symptom symptom(std::int64_t pk) { return *Symptom::symptomWithId(pk); }
    static Mood mood(std::int64_t pk) { return *Mood::moodWithId(pk); }
    static MNPill pill(std::int64_t pk) { return *MNPill::pillWithId(pk); }

    // A saved note of that day holding a weight, so that it is not empty.
    MNNote2 savedNote(DayKey day, float weight = 150) {
        MNNote2 note = testsupport::dayNote(day, [&](MNNote2& n) { n.setWeight(weight); });
        EXPECT_TRUE(note.save());
        return note;
    }

    DatabaseHandle db;
    std::shared_ptr<RecordingDelegate> delegate;
};

} // namespace notetest
