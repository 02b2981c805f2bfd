#pragma once
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/Database.h"

// The database schema: the tables of the current version with their exact statements, and the
// ladder that brings a database of any older version up to it, one version at a time.
class Schema {
public:
    static constexpr int CurrentVersion = 11;

    struct Table {
        const char* name;
        const char* statement;
    };
    // The current tables in the order a database made from nothing creates them.
    static const std::vector<Table>& currentTables();
    // Creates every current table (no version row); false with the reason on the first failure.
    static bool createCurrentTables(Database& db, std::string* error = nullptr);
    // Tables the store makes beside the current ones when it first needs one: a database without
    // them is complete (older ones read on without them), and one with them is still ours.
    static const std::vector<Table>& tablesMadeWhenNeeded();
    // Makes such a table unless it is there; `name` is one of `tablesMadeWhenNeeded`.
    static bool makeTableWhenNeeded(Database& db, const std::string& name);
    // The indexes the store adds to the current tables when it makes a database ready. An index
    // changes no table, so the schema version and the backups stay as they are.
    static const std::vector<const char*>& indexStatements();

    // Every schema object this program creates, in every form it can have: the template's
    // tables (read from `templateDB`), the ladder's, the current ones and those made when
    // needed, each with the columns the ladder adds, and the store's indexes. Entries are (type, name, sql) as SQLite keeps them.
    using ObjectForm = std::tuple<std::string, std::string, std::string>;
    static std::set<ObjectForm> ownObjectForms(Database* templateDB);
    // Whether `db` holds nothing but such objects: no trigger, view, virtual table, other table
    // or index, nor one of ours with other columns or constraints. False with the first stranger
    // in *why.
    static bool holdsOnlyOwnObjects(Database& db, const std::set<ObjectForm>& forms, std::string* why = nullptr);

    // What the version row says: the version (0 without a row, a table or a number) and the
    // row's id (-1 without one). `anyRow` tells whether db_info held any row at all.
    struct VersionInfo {
        int version = 0;
        std::int64_t rowId = -1;
        bool anyRow = false;
    };
    static VersionInfo readVersion(Database& db);

    struct LadderResult {
        bool ok = true;
        int startVersion = 0;     // where the ladder found the database
        int endVersion = 0;       // where it stands now
        int failedStep = -1;      // the step that was rolled back, -1 when none
        std::string error;        // why it failed
    };
    // Runs the steps from the stored version to the current one. Each step (its statements,
    // its data migration and its version update) commits as one unit; a failure rolls that
    // step back and stops the ladder. The record classes must hold `db` (the store hands it to
    // them when it opens a database), since the data migrations run through them. A database of
    // a newer version than CurrentVersion fails untouched.
    static LadderResult migrate(const DatabaseHandle& db);

    // Fills the day key of every row of an oldest-schema table (`periods` or `ptnotes`) that
    // has a date after 1970 and no day key yet. True when every row was written, also when the
    // table does not exist.
    static bool fillDayKeysFromDates(Database& db, const std::string& table);
};
