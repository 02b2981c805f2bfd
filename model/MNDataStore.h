#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "model/Database.h"
#include "model/MNModelChangeDelegate.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Mutex.h"

// Posted on the main loop whenever the store's status changes; user info {"status": n}, the
// store as object.
inline constexpr const char* MNDataStoreStatusChangedNotification = "MNDataStoreStatusChangedNotification";

enum DataStoreStatus : unsigned {
    DataStoreStatusOpening = 0,
    DataStoreStatusReady = 1,
};

// The change delegates that updateData installs, one new object per record class each time.
// A factory that is empty (or gives nothing) leaves its class without a delegate. The store
// alone has none: the application installs its own where it starts.
struct MNChangeDelegateFactories {
    using Factory = std::function<std::shared_ptr<MNModelChangeDelegate>()>;
    Factory period, note, symptom, mood, pill, dbInfo;
};

// Owns the open database of the user's records: finds or creates its file, hands it to every
// record class, brings its schema up to date, seeds the catalogues and tells the rest of the
// system, through MNDataStoreStatusChangedNotification, when the data may be used.
//
// A database is made usable in three calls, in this order: useAccount(), migrateDB(),
// updateData(). The first two answer false on failure and leave the reason in setupDBError(),
// which the launch stage shows in its database alert.
class MNDataStore {
public:
    static constexpr const char* ErrorDomain = "MNDataStoreErrorDomain";
    // NewerVersion: the file holds a schema newer than this program knows; it is left as it is.
    enum ErrorCode : long { TemplateCopyFailed = 1, OpenFailed = 2, MigrationFailed = 3, NewerVersion = 4 };

    // The names beside a database file while a replacement (a restore, an import) is under
    // way: the live file is kept under its name plus KeptSuffix, and the new one is written
    // under its name plus IncomingSuffix before it is renamed into place.
    static constexpr const char* KeptSuffix = ".kept";
    static constexpr const char* IncomingSuffix = ".restoring";
    // A file that opened as a database but held none of the tables is kept aside under its
    // name plus this suffix (and "-2", "-3" ... when that name is taken).
    static constexpr const char* SetAsideSuffix = ".unusable";
    // SQLite's side files, which belong to the database file they stand beside.
    static constexpr const char* SideFileSuffixes[] = {"-journal", "-wal", "-shm"};

    static MNDataStore& defaultStore();

    unsigned status() const;
    void setStatus(unsigned status);

    // Opens menolia_0.sqlite (or the companion file), copying the template first when it is
    // missing. The account number plays no part. On failure nothing changes but the error. A
    // file of a newer schema than this program knows is refused (NewerVersion) and left as it is.
    // A replacement that was cut short is put right first (recoverInterruptedReplacement), and
    // a file in a folder that takes no new file (SQLite could write no journal) is refused.
    [[nodiscard]] bool useAccount(long account, bool overwrite);
    [[nodiscard]] bool setupExercisesDB();
    // Whether the file is a database of this system; opens it read-only on its own handle.
    bool verifyDBAtPath(const std::filesystem::path& path);

    // What a file offered to replace the store's (a restore, an import) turned out to be.
    enum class FileVerdict { Usable, NotADatabase, ForeignObjects, NewerVersion, Damaged };
    // Checks the whole file before it may take the store's place: a database of this system
    // (with the periods table), holding only the tables and indexes this program creates (see
    // Schema::holdsOnlyOwnObjects), of no newer schema than this program knows, and sound
    // throughout (SQLite's integrity check). The caller checks the very copy it then puts in
    // place, which nobody else writes. Opens it read-only; changes nothing.
    static FileVerdict checkReplacementFile(const std::filesystem::path& path);
    // The schema ladder on the open database; false when a step failed (and was rolled back).
    [[nodiscard]] bool migrateDB();
    // Seeds the catalogues, installs the change delegates, mirrors the settings and reports
    // the store ready. Does nothing after a failed migration.
    void updateData();

    // Lets go of the open database (the store's handle and every record class's) so that its
    // file can be replaced; useAccount() opens it again. Work on a worker that still reads it
    // (a backup's copy) is waited for to the end of its step; false when some holder still
    // keeps the database open after that. Main thread only: the store's handle is the main thread's.
    bool closeCurrentDB() REQUIRES(foundation::mainThread);

    std::string currentDBPath() const;
    DatabaseHandle currentDB() const;
    DatabaseHandle exercisesDB() const;
    std::optional<foundation::Error> setupDBError() const;

    // Copies the template under the name when no file is there, or when the file there is a
    // database without the tables (an empty file), which is kept aside first.
    [[nodiscard]] bool createEditableCopyOfDatabaseIfNeeded(const std::string& fileName);
    // Opens the named file of the documents folder and makes it current; false (nothing
    // changed but the error) when it is no usable database.
    [[nodiscard]] bool initializeDatabase(const std::string& fileName);
    void saveMoodsToDatabase();
    void saveSymptomsToDatabase();

    // The file name useAccount() opens under the current settings.
    static std::string currentDBFileName();

    // Puts right what a replacement of `live` left when it was cut short (a kill, a power cut):
    // when the live file is missing, or is the kept file under a second name, the kept file and
    // its side files go back under the live name; an incoming file is removed. A kept file
    // beside a different live file (the new one was already in place) stays for the next
    // replacement to remove.
    static void recoverInterruptedReplacement(const std::filesystem::path& live);

    // The factories the next updateData uses.
    static void setChangeDelegateFactories(MNChangeDelegateFactories factories);
    // Makes these the current factories and the ones resetForTesting returns to.
    static void setDefaultChangeDelegateFactories(MNChangeDelegateFactories factories);
    // The installed defaults; none until setDefaultChangeDelegateFactories.
    static MNChangeDelegateFactories defaultChangeDelegateFactories();

    // Tests: closes both databases, forgets path, error and status, and resets the class-level
    // handles, delegates and caches of every record class.
    static void resetForTesting();
    static void resetRecordClasses();

private:
    MNDataStore() = default;
    void queueStatus(unsigned status);
    void setError(foundation::Error error);
    void handDatabaseToRecordClasses(const DatabaseHandle& db);
    // True, with the NewerVersion error set, when the database's schema is newer than ours.
    bool refuseNewerSchema(Database& db);

    mutable foundation::Mutex statusMutex_;
    unsigned status_ GUARDED_BY(statusMutex_) = DataStoreStatusOpening;

    // The fields below are used by one thread at a time (the caller sees to that); the lock only
    // keeps a reader on another thread from seeing a half-written value.
    mutable foundation::Mutex fieldsMutex_;
    std::string currentDBPath_ GUARDED_BY(fieldsMutex_);
    DatabaseHandle currentDB_ GUARDED_BY(fieldsMutex_);
    DatabaseHandle exercisesDB_ GUARDED_BY(fieldsMutex_);
    std::optional<foundation::Error> setupDBError_ GUARDED_BY(fieldsMutex_);
    bool migrationFailed_ GUARDED_BY(fieldsMutex_) = false;

    static MNChangeDelegateFactories& factories();
    static MNChangeDelegateFactories& installedDefaults();
};
