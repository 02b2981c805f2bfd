/*
 * Holds the SQL of the tables and indexes and brings an older database up to the current version.
 * migrate reads the version row, then walks the ladder, where a step with from = n turns version n
 * into n + 1 inside one transaction. The same statements feed ownObjectForms, whose set
 * holdsOnlyOwnObjects compares with a database's schema, so a statement changed here also changes
 * which databases are accepted. The data migrations work through the record classes, which must
 * therefore hold the database before migrate runs.
 */
#include "model/Schema.h"

#include <algorithm>
#include <cctype>
#include <functional>

#include "model/LegacyNoteItems.h"
#include "model/MNNote.h"
#include "model/MNNote2.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/Symptom.h"
#include "model/TextValues.h"

namespace {

// Has the columns of the version 4 form below plus those that steps 6, 7 and 9 add, so a new
// database and a migrated one offer the same columns. A column added here needs a ladder step too.
constexpr const char* kPtnotes2 =
    "CREATE TABLE ptnotes2 ('pk' INTEGER PRIMARY KEY, 'yyyymmdd' INTEGER DEFAULT 0, 'intimate' INTEGER DEFAULT 0, "
    "'remark' TEXT, 'weight' FLOAT DEFAULT 0, 'temp' FLOAT DEFAULT 0, 'symptoms' TEXT, 'moods' TEXT, 'cm' INTEGER "
    "DEFAULT 0, 'co_position' INTEGER DEFAULT 0, 'co_texture' INTEGER DEFAULT 0, 'co_opening' INTEGER DEFAULT 0, "
    "'pill' INTEGER DEFAULT 0, 'pills' TEXT, 'other_data' TEXT)";
// The form step 3 creates; later steps add pill, pills and other_data.
constexpr const char* kPtnotes2AtVersion4 =
    "CREATE TABLE ptnotes2 ('pk' INTEGER PRIMARY KEY, 'yyyymmdd' INTEGER DEFAULT 0, 'intimate' INTEGER DEFAULT 0, "
    "'remark' TEXT, 'weight' FLOAT DEFAULT 0, 'temp' FLOAT DEFAULT 0, 'symptoms' TEXT, 'moods' TEXT, 'cm' INTEGER "
    "DEFAULT 0, 'co_position' INTEGER DEFAULT 0, 'co_texture' INTEGER DEFAULT 0, 'co_opening' INTEGER DEFAULT 0)";
constexpr const char* kDbInfo = "CREATE TABLE db_info ('pk' INTEGER PRIMARY KEY, 'key' TEXT, 'value' TEXT)";
constexpr const char* kPills = "CREATE TABLE pills ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER)";
constexpr const char* kOvulations =
    "CREATE TABLE ovulations ('pk' INTEGER PRIMARY KEY, 'cycle' INTEGER DEFAULT 0, 'ov_master' INTEGER DEFAULT 0, "
    "'ov_manual' INTEGER DEFAULT 0, 'ov_temp' INTEGER DEFAULT 0, 'ov_temp_type' INTEGER DEFAULT 0, 'ov_temp_manual' "
    "INTEGER DEFAULT 0, 'ov_opk' INTEGER DEFAULT 0, 'ov_fm' INTEGER DEFAULT 0, 'ov_ferning' INTEGER DEFAULT 0, "
    "'ov_watch' INTEGER DEFAULT 0, 'ov_temp_coverline' FLOAT DEFAULT 0, 'ov_temp_manual_coverline' FLOAT DEFAULT 0)";
constexpr const char* kNotifications =
    "CREATE TABLE notifications ('pk' INTEGER PRIMARY KEY, 'type' INTEGER DEFAULT 0, 'yyyymmdd' INTEGER DEFAULT 0, "
    "'hhmmss' INTEGER DEFAULT 0, 'start_day' INTEGER DEFAULT 0, 'end_day' INTEGER DEFAULT 0, 'enabled' INTEGER "
    "DEFAULT 0, 'key' TEXT, 'name' TEXT, 'message' TEXT, 'count' INTEGER DEFAULT 0)";
constexpr const char* kFitbitExercises =
    "CREATE TABLE fitbit_exercises ('pk' INTEGER PRIMARY KEY, 'act_id' TEXT, 'name' TEXT)";

// One statement of a step. A CREATE of a table that exists, an ALTER that adds a column that
// exists, and an ALTER of a table that does not exist would fail harmlessly; they are skipped
// instead, so that every statement that does run must succeed.
struct Statement {
    enum Kind { CreateTable, AddColumn } kind;
    const char* table;
    const char* column; // AddColumn only
    const char* sql;
};

struct Step {
    // The version the step starts at; its success leaves the database at from + 1.
    int from;
    std::vector<Statement> statements;
    // The step's data migration; `created` tells which tables the step's statements created.
    std::function<bool(const std::vector<std::string>& created)> migrateData;
};

// The steps must stay in ascending order, since migrate runs them as listed and records from + 1
// after each. The last starts at 10 and so ends at CurrentVersion, 11: a new version needs both a
// new step and a higher constant. Step 8 changes no table and only raises the version.
const std::vector<Step>& ladder() {
    static const std::vector<Step> steps = {
        {1,
         {{Statement::AddColumn, "ptnotes", "yyyymmdd", "ALTER TABLE ptnotes ADD 'yyyymmdd' INTEGER DEFAULT 0"}},
         [](const std::vector<std::string>&) { return MNNote::migrateDatesToMMDDYYYY(); }},
        {2,
         {{Statement::AddColumn, "periods", "yyyymmdd", "ALTER TABLE periods ADD 'yyyymmdd' INTEGER DEFAULT 0"}},
         [](const std::vector<std::string>&) { return Period::migrateDatesToMMDDYYYY(); }},
        {3,
         {{Statement::CreateTable, "ptnotes2", nullptr, kPtnotes2AtVersion4}},
         [](const std::vector<std::string>& created) {
             // The old notes are copied once, when their new table is made: a ladder that runs
             // again over a table that is already there must not copy them twice.
             const bool made = std::find(created.begin(), created.end(), "ptnotes2") != created.end();
             return !made || MNNote2::migrateAllPTNotes();
         }},
        {4, {{Statement::AddColumn, "symptoms", "custom", "ALTER TABLE symptoms ADD 'custom' INTEGER DEFAULT 0"}}, {}},
        {5,
         {{Statement::AddColumn, "moods", "custom", "ALTER TABLE moods ADD 'custom' INTEGER DEFAULT 0"},
          {Statement::AddColumn, "moods", "image_name", "ALTER TABLE moods ADD 'image_name' TEXT"}},
         {}},
        {6, {{Statement::AddColumn, "ptnotes2", "pill", "ALTER TABLE ptnotes2 ADD 'pill' INTEGER DEFAULT 0"}}, {}},
        {7,
         {{Statement::CreateTable, "pills", nullptr, kPills},
          {Statement::AddColumn, "ptnotes2", "pills", "ALTER TABLE ptnotes2 ADD 'pills' TEXT"}},
         {}},
        {8, {}, {}},
        {9,
         {{Statement::AddColumn, "ptnotes2", "other_data", "ALTER TABLE ptnotes2 ADD 'other_data' TEXT"},
          {Statement::CreateTable, "ovulations", nullptr, kOvulations},
          {Statement::CreateTable, "notifications", nullptr, kNotifications}},
         {}},
        {10, {{Statement::CreateTable, "fitbit_exercises", nullptr, kFitbitExercises}}, {}},
    };
    return steps;
}

// Reads the database's last error, so it has to be called right after the failing call, before
// another statement can replace the message.
std::string failureText(Database& db, const std::string& what) {
    std::string message = db.lastErrorMessage();
    return message.empty() ? what : what + ": " + message;
}

// The data migrations take no database argument and use the handle of their class. With another
// handle there, they would change a different database, outside the transaction of the step.
bool recordClassesUse(const DatabaseHandle& db) {
    return MNNote::database() == db && Period::database() == db && MNNote2::database() == db &&
           Remark::database() == db && Mood::database() == db && Symptom::database() == db &&
           Weight::database() == db && Temperature::database() == db;
}

} // namespace

const std::vector<Schema::Table>& Schema::currentTables() {
    static const std::vector<Table> tables = {
        {"db_info", kDbInfo},
        {"periods", "CREATE TABLE periods ('pk' INTEGER PRIMARY KEY, 'type' INTEGER, 'yyyymmdd' INTEGER, 'date' DOUBLE)"},
        {"symptoms",
         "CREATE TABLE symptoms ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, 'custom' "
         "INTEGER, 'value_map' TEXT)"},
        {"moods",
         "CREATE TABLE moods ('pk' INTEGER PRIMARY KEY, 'name' TEXT, 'image_name' TEXT, 'hidden' INTEGER, 'custom' "
         "INTEGER)"},
        {"pills", kPills},
        {"ptnotes2", kPtnotes2},
        {"ovulations", kOvulations},
        {"notifications", kNotifications},
        {"fitbit_exercises", kFitbitExercises},
    };
    return tables;
}

// The statements have no IF NOT EXISTS, so the database must hold none of these tables yet. No
// transaction is opened here: tables created before a failure stay unless the caller rolls them
// back.
bool Schema::createCurrentTables(Database& db, std::string* error) {
    for (const Table& table : currentTables()) {
        if (!db.executeUpdate(table.statement)) {
            if (error) *error = failureText(db, std::string("Could not create table ") + table.name);
            return false;
        }
    }
    return true;
}

const std::vector<Schema::Table>& Schema::tablesMadeWhenNeeded() {
    // The TTC cycles asked for and not yet answered, kept with the notes that asked.
    static const std::vector<Table> tables = {
        {"ovulations_asked", "CREATE TABLE ovulations_asked (cycle INTEGER PRIMARY KEY)"},
    };
    return tables;
}

// An existing table counts as success, so repeated calls do no harm. A name that is not in the
// list gives false and runs no SQL.
bool Schema::makeTableWhenNeeded(Database& db, const std::string& name) {
    for (const Table& table : tablesMadeWhenNeeded()) {
        if (name != table.name) continue;
        return db.tableExists(table.name) || db.executeUpdate(table.statement);
    }
    return false;
}

const std::vector<const char*>& Schema::indexStatements() {
    // The calendar reads a month of notes by day key on every update. The home screen looks for
    // temperatures in the wrong unit at every appearance, and the weight and temperature charts
    // read their lowest and highest readings from the ends of the partial indexes.
    static const std::vector<const char*> statements = {
        "CREATE INDEX IF NOT EXISTS ptnotes2_yyyymmdd ON ptnotes2 (yyyymmdd)",
        "CREATE INDEX IF NOT EXISTS ptnotes2_temp ON ptnotes2 (temp) WHERE temp != 0",
        "CREATE INDEX IF NOT EXISTS ptnotes2_weight ON ptnotes2 (weight) WHERE weight != 0",
    };
    return statements;
}

// Replays each CREATE statement and then the ladder's added columns, and records the table's text
// after every change. The version 4 form of ptnotes2 thus gives four entries: as created, then
// with pill, with pills and with other_data.
std::set<Schema::ObjectForm> Schema::ownObjectForms(Database* templateDB) {
    std::set<ObjectForm> forms;
    // SQLite itself writes the text of each form (an added column changes the table's text), so
    // the forms are made in a scratch database by the same statements.
    DatabaseHandle scratch = Database::open(":memory:", Database::OpenMode::ReadWriteCreate);
    // With an empty set, holdsOnlyOwnObjects turns down any database that holds an object.
    if (!scratch) return forms;
    auto record = [&](const std::string& type, const std::string& name) {
        ResultSet rs = scratch->executeQuery("SELECT sql FROM sqlite_master WHERE type = ? AND name = ?", {type, name});
        if (rs.next()) forms.emplace(type, name, rs.stringForColumnIndex(0));
    };
    // Starts the table afresh from one statement, so that forms of the same table from different
    // sources do not mix. A statement that fails in the scratch database adds no form.
    auto withAddedColumns = [&](const std::string& name, const std::string& statement) {
        // Only names of our own template and tables reach the statement text.
        if (!scratch->executeUpdate("DROP TABLE IF EXISTS \"" + name + "\"") || !scratch->executeUpdate(statement)) return;
        record("table", name);
        for (const Step& step : ladder()) {
            for (const Statement& added : step.statements) {
                // Columns the starting form already has are passed over: kPtnotes2 contains pill,
                // pills and other_data, so it yields a single form.
                if (added.kind != Statement::AddColumn || name != added.table ||
                    scratch->columnExists(name, added.column) || !scratch->executeUpdate(added.sql)) {
                    continue;
                }
                record("table", name);
            }
        }
    };
    if (templateDB) {
        std::vector<std::pair<std::string, std::string>> tables;
        ResultSet rs = templateDB->executeQuery("SELECT name, sql FROM sqlite_master WHERE type = 'table'");
        while (rs.next()) tables.emplace_back(rs.stringForColumnIndex(0), rs.stringForColumnIndex(1));
        for (const auto& [name, statement] : tables) withAddedColumns(name, statement);
    }
    for (const Step& step : ladder()) {
        for (const Statement& created : step.statements) {
            if (created.kind == Statement::CreateTable) withAddedColumns(created.table, created.sql);
        }
    }
    for (const Table& table : currentTables()) withAddedColumns(table.name, table.statement);
    for (const Table& table : tablesMadeWhenNeeded()) withAddedColumns(table.name, table.statement);
    // Must come after the tables: each index needs ptnotes2 with its columns, and the loops above
    // leave the last form of that table in the scratch database.
    for (const char* statement : indexStatements()) {
        if (!scratch->executeUpdate(statement)) continue;
        // Lists all indexes made so far after each statement, which spares parsing the name out of
        // the SQL; the set absorbs the repeats.
        ResultSet rs = scratch->executeQuery("SELECT name FROM sqlite_master WHERE type = 'index'");
        while (rs.next()) record("index", rs.stringForColumnIndex(0));
    }
    return forms;
}

// Type, name and SQL text must all match one entry exactly. A table with the right name but one
// more column has another text and is refused.
bool Schema::holdsOnlyOwnObjects(Database& db, const std::set<ObjectForm>& forms, std::string* why) {
    ResultSet rs = db.executeQuery("SELECT type, name, sql FROM sqlite_master");
    while (rs.next()) {
        ObjectForm object{rs.stringForColumnIndex(0), rs.stringForColumnIndex(1), rs.stringForColumnIndex(2)};
        if (forms.count(object)) continue;
        if (why) *why = std::get<0>(object) + " " + std::get<1>(object);
        return false;
    }
    // The loop also ends when reading breaks off, so without this check a partly read schema would
    // pass as complete.
    if (rs.failed()) {
        if (why) *why = failureText(db, "the schema could not be read");
        return false;
    }
    return true;
}

// The key matches in any letter case, and if several rows match, the last one read supplies both
// version and id. Without db_info the defaults stand: version 0, row id -1, no rows.
Schema::VersionInfo Schema::readVersion(Database& db) {
    VersionInfo info;
    if (!db.tableExists("db_info")) return info;
    ResultSet rs = db.executeQuery("SELECT * FROM db_info");
    while (rs.next()) {
        info.anyRow = true;
        if (EqualsIgnoringCase(rs.stringForColumn("key"), "version")) {
            info.version = TextIntegerValue(rs.stringForColumn("value"));
            info.rowId = rs.longForColumn("pk");
        }
    }
    return info;
}

Schema::LadderResult Schema::migrate(const DatabaseHandle& handle) {
    LadderResult result;
    if (!handle) {
        result.ok = false;
        result.error = "No database is open.";
        return result;
    }
    Database& db = *handle;
    if (!recordClassesUse(handle)) {
        result.ok = false;
        result.error = "The records do not use the database being migrated.";
        return result;
    }

    VersionInfo stored = readVersion(db);
    // Version 0 covers a missing table, a missing row and a value that is no number; all of them
    // enter the ladder from the bottom.
    int start = (!stored.anyRow || stored.version == 0) ? 0 : stored.version;
    result.startVersion = stored.version;
    result.endVersion = stored.version;
    if (start > CurrentVersion) {
        // Nothing here knows that schema; "migrated" it would be misread.
        result.ok = false;
        result.error = "The data was saved by a newer version (" + std::to_string(start) + ").";
        return result;
    }
    if (start < 0 || start == CurrentVersion) return result;

    // Every later version update addresses this row by id; it stays -1 until a row exists.
    std::int64_t versionRow = stored.rowId;
    // Leaves endVersion alone, so it still names the last committed version. If a database at 6
    // passes its first step and the next one fails, endVersion and failedStep are both 7.
    auto fail = [&](int step, const std::string& why) {
        result.ok = false;
        result.failedStep = step;
        result.error = why;
        return result;
    };

    // Only records version 1, in a unit of its own; the tables and columns come from the steps
    // below.
    if (start == 0) {
        Database::Transaction unit(db);
        if (!unit.active()) return fail(0, failureText(db, "Could not start the schema update"));
        if (!db.tableExists("db_info") && !db.executeUpdate(kDbInfo)) {
            return fail(0, failureText(db, "Could not create the settings table"));
        }
        // A version row that reads 0 (or no number) is set to 1 rather than joined by another.
        if (versionRow != -1) {
            // An UPDATE that matches no row still succeeds in SQL, so the count of changed rows
            // has to confirm that the version was written.
            if (!db.executeUpdate("UPDATE db_info SET key=?, value=? WHERE pk=?", {"version", "1", versionRow}) ||
                db.changes() != 1) {
                return fail(0, failureText(db, "Could not record schema version 1"));
            }
        } else {
            if (!db.executeUpdate("INSERT INTO db_info (key, value) values (?, ?)", {"version", "1"})) {
                return fail(0, failureText(db, "Could not record schema version 1"));
            }
            versionRow = db.lastInsertRowId();
        }
        if (!unit.commit()) return fail(0, failureText(db, "Could not save schema version 1"));
        result.endVersion = 1;
        start = 1;
    }

    for (const Step& step : ladder()) {
        // A database at version 6 skips the steps from 1 to 5, runs those from 6 to 10 and ends at
        // 11.
        if (step.from < start) continue;
        const std::string target = std::to_string(step.from + 1);
        // Lives for one pass of the loop. A return before commit undoes the whole step, while the
        // steps committed earlier remain.
        Database::Transaction unit(db);
        if (!unit.active()) return fail(step.from, failureText(db, "Could not start the schema update"));
        // Remembered so that a statement failing inside the step is noticed even when the code
        // that ran it does not report it.
        const std::uint64_t failuresBefore = db.failureCount();

        std::vector<std::string> created;
        for (const Statement& statement : step.statements) {
            if (statement.kind == Statement::CreateTable) {
                // A table that is already there stays out of `created`, which is how step 3 knows
                // not to copy the old notes again.
                if (db.tableExists(statement.table)) continue;
                if (!db.executeUpdate(statement.sql)) {
                    return fail(step.from, failureText(db, std::string("Could not create table ") + statement.table));
                }
                created.emplace_back(statement.table);
            } else {
                if (!db.tableExists(statement.table) || db.columnExists(statement.table, statement.column)) continue;
                if (!db.executeUpdate(statement.sql)) {
                    return fail(step.from, failureText(db, std::string("Could not add column ") + statement.column +
                                                               " to " + statement.table));
                }
            }
        }
        if (step.migrateData) {
            bool migrated = step.migrateData(created);
            if (!migrated || db.failureCount() != failuresBefore) {
                return fail(step.from, failureText(db, "Could not move the data to schema version " + target));
            }
        }
        // Written in the same transaction as the changes, so the stored version can neither run
        // ahead of the tables nor lag behind them.
        if (!db.executeUpdate("UPDATE db_info SET key=?, value=? WHERE pk=?", {"version", target, versionRow}) ||
            db.changes() != 1) {
            return fail(step.from, failureText(db, "Could not record schema version " + target));
        }
        // Checked once more for the whole step, because the check above runs only where there is a
        // data migration.
        if (db.failureCount() != failuresBefore) {
            return fail(step.from, failureText(db, "Could not update the schema to version " + target));
        }
        if (!unit.commit()) return fail(step.from, failureText(db, "Could not save schema version " + target));
        result.endVersion = step.from + 1;
    }
    return result;
}

bool Schema::fillDayKeysFromDates(Database& db, const std::string& table) {
    // Only our two fixed table names reach the statement text.
    if (table != "periods" && table != "ptnotes") return false;
    if (!db.tableExists(table)) return true;
    // The rows are gathered first and updated after the inner block has ended, so the table is not
    // changed while the query is still reading it.
    std::vector<std::pair<std::int64_t, double>> dated;
    {
        ResultSet rs = db.executeQuery("SELECT * FROM " + table + " ORDER BY date");
        while (rs.next()) {
            double date = rs.doubleForColumn("date");
            // A row that already holds a day key keeps it: running the step again (say, after
            // an unreadable version row) must not move days recorded in another time zone.
            if (date > 0 && rs.longForColumn("yyyymmdd") == 0) dated.emplace_back(rs.longForColumn("pk"), date);
        }
        if (rs.failed()) return false;
    }
    for (const auto& [pk, date] : dated) {
        // The day is the local one in the time zone in force when this runs.
        DayKey key = DayKeyFromDate(foundation::Date(date));
        // Stops at the first failed write; rows written before it keep their keys unless the
        // caller's transaction is rolled back.
        if (!db.executeUpdate("UPDATE " + table + " SET yyyymmdd=? WHERE pk=?", {key, pk})) return false;
    }
    return true;
}
