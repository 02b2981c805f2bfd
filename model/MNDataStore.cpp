#include "model/MNDataStore.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>

#include <plist/plist.h>

#include "model/DBInfo.h"
#include "model/LegacyNoteItems.h"
#include "model/MNExercise.h"
#include "model/MNNote.h"
#include "model/MNNote2.h"
#include "model/MNNotification.h"
#include "model/MNOvulation.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/PlistArrays.h"
#include "model/RegisteredDefaults.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "model/TextValues.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplateName = "menolia.sqlite";
constexpr const char* kMainNameFormat = "menolia_%ld.sqlite";
constexpr const char* kCompanionName = "menolia_companion.sqlite";
constexpr const char* kExercisesName = "standard_exercises.sqlite";
constexpr const char* kSeedListName = "AppSettings.plist";

// A value that reads as "on": a true switch, a non-zero number or a text that reads as true.
bool readsAsTrue(const nlohmann::json& value) {
    if (value.is_boolean()) return value.get<bool>();
    if (value.is_number_integer()) return value.get<long long>() != 0;
    if (value.is_number()) return value.get<double>() != 0;
    if (value.is_string()) return TextBoolValue(value.get<std::string>());
    return false;
}

// SQLite's side files of a database file. A stale journal beside a fresh copy would be "rolled
// back" into it, so they go with the file they belong to.
fs::path withSuffix(const fs::path& file, const char* suffix) { return fs::path(file.string() + suffix); }

void removeSideFiles(const fs::path& db) {
    std::error_code ignored;
    for (const char* suffix : MNDataStore::SideFileSuffixes) fs::remove(withSuffix(db, suffix), ignored);
}

bool isThere(const fs::path& file) {
    struct stat st{};
    return ::lstat(file.c_str(), &st) == 0;
}

// The records are the user's alone. Files made by this program are created so; this takes
// group and other access off a database (and its side files, which SQLite creates with the
// database's mode) made before, or copied by some other means.
void keepPrivate(const fs::path& db) {
    auto tighten = [](const fs::path& file) {
        struct stat st{};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
            ::chmod(file.c_str(), st.st_mode & 0700);
        }
    };
    tighten(db);
    for (const char* suffix : MNDataStore::SideFileSuffixes) tighten(withSuffix(db, suffix));
}

// Copies through a temporary file and a rename, so that a copy cut short (a full disk) never
// leaves a partial database under the real name. The copy is the owner's alone, whatever the
// mode of the file copied.
bool copyFileAtomically(const fs::path& from, const fs::path& to, std::string* why) {
    std::error_code ec;
    fs::path partial = to;
    partial += ".partial";
    fs::remove(partial, ec);
    errno = 0;
    if (!foundation::copyFileDurably(from, partial)) {
        if (why) *why = std::strerror(errno ? errno : EIO);
        return false;
    }
    removeSideFiles(to);
    fs::rename(partial, to, ec);
    if (ec) {
        if (why) *why = ec.message();
        std::error_code ignored;
        fs::remove(partial, ignored);
        return false;
    }
    return true;
}

// Whether the file opens as a database and holds a table named "periods" (any case); none when
// it does not open as a database at all.
std::optional<bool> hasPeriodsTable(const fs::path& path) {
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadOnly);
    if (!db) return std::nullopt;
    ResultSet rs = db->executeQuery("SELECT * FROM sqlite_master WHERE type='table'");
    while (rs.next()) {
        std::string name = rs.stringForColumn("name");
        if (name.size() == 7 && std::equal(name.begin(), name.end(), "periods", [](unsigned char a, unsigned char b) {
                return std::tolower(a) == b;
            })) {
            return true;
        }
    }
    return false;
}

// Moves the file (and its side files) to the first free name of its own plus the set-aside
// suffix, never over a file kept aside before.
bool setAside(const fs::path& file, std::string* why) {
    const fs::path target = foundation::freeAsideName(file, MNDataStore::SetAsideSuffix, [](const fs::path& name) {
        bool taken = isThere(name);
        for (const char* suffix : MNDataStore::SideFileSuffixes) taken = taken || isThere(withSuffix(name, suffix));
        return taken;
    });
    if (target.empty()) {
        *why = "too many files kept aside";
        return false;
    }
    if (::rename(file.c_str(), target.c_str()) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    for (const char* suffix : MNDataStore::SideFileSuffixes) {
        const fs::path side = withSuffix(file, suffix);
        if (isThere(side)) ::rename(side.c_str(), withSuffix(target, suffix).c_str());
    }
    return true;
}

// Whether a new file can be made in the folder. SQLite writes its journal beside the database,
// so a database in a folder that refuses it opens and reads fine and then fails every save.
// Only really making a file tells: the superuser passes permission bits, a read-only mount or
// an access list does not show in them.
bool folderTakesNewFiles(const fs::path& folder, const std::string& name, std::string* why) {
    const fs::path probe = folder / (name + ".probe");
    int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0 && errno == EEXIST) {
        // Left by a process that was killed at this point.
        if (::unlink(probe.c_str()) != 0) {
            *why = std::strerror(errno);
            return false;
        }
        fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    }
    if (fd < 0) {
        *why = std::strerror(errno);
        return false;
    }
    ::close(fd);
    if (::unlink(probe.c_str()) != 0) {
        *why = std::strerror(errno);
        return false;
    }
    return true;
}

// ---- The seed list ----------------------------------------------------------------------------

nlohmann::json jsonFromPlist(plist_t node) {
    if (!node) return nullptr;
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        nlohmann::json object = nlohmann::json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            object[key] = jsonFromPlist(value);
            std::free(key);
        }
        std::free(it);
        return object;
    }
    case PLIST_ARRAY: {
        nlohmann::json array = nlohmann::json::array();
        for (plist_t item : plistArrayItems(node)) array.push_back(jsonFromPlist(item));
        return array;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string value = text ? text : "";
        std::free(text);
        return value;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_UINT: {
        // Integers are kept as 64-bit patterns; negative ones come back through the cast.
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        return static_cast<int64_t>(v);
    }
    case PLIST_REAL: {
        double v = 0;
        plist_get_real_val(node, &v);
        return v;
    }
    default: return nullptr;
    }
}

// The resource "AppSettings" as a dictionary; an empty one when it is missing or unreadable.
nlohmann::json readSeedList() {
    auto text = foundation::readFile(foundation::Folders::resources() / kSeedListName);
    if (!text || text->empty()) return nlohmann::json::object();
    plist_t root = nullptr;
    plist_from_memory(text->data(), static_cast<uint32_t>(text->size()), &root);
    nlohmann::json list = jsonFromPlist(root);
    if (root) plist_free(root);
    return list.is_object() ? list : nlohmann::json::object();
}

std::string textOf(const nlohmann::json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

} // namespace

// ---- The shared store ---------------------------------------------------------------------------

MNDataStore& MNDataStore::defaultStore() {
    static MNDataStore store;
    return store;
}

unsigned MNDataStore::status() const {
    foundation::MutexLock lock(statusMutex_);
    return status_;
}

void MNDataStore::setStatus(unsigned status) {
    foundation::MutexLock lock(statusMutex_);
    status_ = status;
}

void MNDataStore::queueStatus(unsigned value) {
    foundation::dispatchMain([this, value] {
        setStatus(value);
        foundation::NotificationCenter::defaultCenter().post(MNDataStoreStatusChangedNotification,
                                                             {{"status", status()}}, this);
    });
}

std::string MNDataStore::currentDBPath() const {
    foundation::MutexLock lock(fieldsMutex_);
    return currentDBPath_;
}

DatabaseHandle MNDataStore::currentDB() const {
    foundation::MutexLock lock(fieldsMutex_);
    return currentDB_;
}

DatabaseHandle MNDataStore::exercisesDB() const {
    foundation::MutexLock lock(fieldsMutex_);
    return exercisesDB_;
}

std::optional<foundation::Error> MNDataStore::setupDBError() const {
    foundation::MutexLock lock(fieldsMutex_);
    return setupDBError_;
}

void MNDataStore::setError(foundation::Error error) {
    foundation::MutexLock lock(fieldsMutex_);
    setupDBError_ = std::move(error);
}

std::string MNDataStore::currentDBFileName() {
    auto& defaults = foundation::UserDefaults::standard();
    if (defaults.boolForKey(SyncOptionKey) && readsAsTrue(defaults.objectForKey(CompanionPushPullKey))) {
        return kCompanionName;
    }
    char name[64];
    std::snprintf(name, sizeof name, kMainNameFormat, 0L);
    return name;
}

void MNDataStore::recoverInterruptedReplacement(const fs::path& live) {
    const fs::path kept = withSuffix(live, KeptSuffix);
    // The incoming file is a copy; the file it was made from is never removed before it is in place.
    // What SQLite wrote beside it goes too: a journal would be played back into the next one.
    std::error_code ignored;
    fs::remove(withSuffix(live, IncomingSuffix), ignored);
    removeSideFiles(withSuffix(live, IncomingSuffix));

    struct stat keptStat{}, liveStat{};
    if (::lstat(kept.c_str(), &keptStat) != 0 || !S_ISREG(keptStat.st_mode)) return;
    const bool liveThere = ::lstat(live.c_str(), &liveStat) == 0;
    // The new file was already in place: the restore went through, and the old data stays kept
    // until the next replacement.
    if (liveThere && (liveStat.st_dev != keptStat.st_dev || liveStat.st_ino != keptStat.st_ino)) return;

    // The kept file is the user's data. Its side files go back first: cut short in between, the
    // next opening still finds the kept file and finishes the job.
    for (const char* suffix : SideFileSuffixes) {
        const fs::path side = withSuffix(kept, suffix);
        if (isThere(side)) ::rename(side.c_str(), withSuffix(live, suffix).c_str());
    }
    // A second name of the live file (the kept file was linked) just goes.
    if (liveThere) ::unlink(kept.c_str());
    else ::rename(kept.c_str(), live.c_str());
    int fd = ::open(live.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// ---- Opening ------------------------------------------------------------------------------------

bool MNDataStore::useAccount(long, bool overwrite) {
    // Observers always see "opening" first, also when the opening fails.
    queueStatus(DataStoreStatusOpening);

    // Before anything else: a replacement cut short must not pass for a missing file. Either
    // file name may have been replaced, whichever the settings now choose.
    {
        char mainName[64];
        std::snprintf(mainName, sizeof mainName, kMainNameFormat, 0L);
        for (const char* file : {static_cast<const char*>(mainName), kCompanionName}) {
            recoverInterruptedReplacement(foundation::Folders::documents() / file);
        }
    }

    const std::string name = currentDBFileName();
    if (overwrite) {
        const fs::path path = foundation::Folders::documents() / name;
        std::error_code ignored;
        fs::remove(path, ignored);
        removeSideFiles(path);
    }
    if (!createEditableCopyOfDatabaseIfNeeded(name)) return false;
    if (!initializeDatabase(name)) return false;

    DatabaseHandle db = currentDB();
    handDatabaseToRecordClasses(db);
    DBInfo::exportInfoToUserDefaults();
    MNNotification::useDatabase(db);
    MNExercise::useDatabaseForFitbit(db);
    return true;
}

bool MNDataStore::createEditableCopyOfDatabaseIfNeeded(const std::string& fileName) {
    const fs::path path = foundation::Folders::documents() / fileName;
    std::error_code ec;
    std::string why;
    if (fs::exists(path, ec)) {
        // A newer build's file may lack the tables this one looks for; it is still the user's.
        if (DatabaseHandle db = Database::open(path, Database::OpenMode::ReadOnly); db && refuseNewerSchema(*db)) {
            return false;
        }
        // A database without the tables (an empty file, say) would be "migrated" into one
        // without the catalogues that every save then fails on: it counts as missing. It may
        // still be somebody's, so it is kept aside, not deleted.
        std::optional<bool> tables = hasPeriodsTable(path);
        if (!tables || *tables) return true;
        if (!setAside(path, &why)) {
            setError(foundation::Error::withDescription(ErrorDomain, TemplateCopyFailed,
                                                        "The database file could not be created: " + why));
            return false;
        }
    }
    if (!copyFileAtomically(foundation::Folders::resources() / kTemplateName, path, &why)) {
        setError(foundation::Error::withDescription(ErrorDomain, TemplateCopyFailed,
                                                    "The database file could not be created: " + why));
        return false;
    }
    return true;
}

bool MNDataStore::initializeDatabase(const std::string& fileName) {
    const fs::path path = foundation::Folders::documents() / fileName;
    keepPrivate(path);
    std::string why;
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadWrite, &why);
    if (db && !folderTakesNewFiles(path.parent_path(), fileName, &why)) {
        db.reset();
        why = "the folder of the database cannot be written (" + why + ")";
    }
    if (!db) {
        setError(foundation::Error::withDescription(ErrorDomain, OpenFailed, "The database could not be opened: " + why));
        return false;
    }
    if (refuseNewerSchema(*db)) return false;
    foundation::MutexLock lock(fieldsMutex_);
    currentDBPath_ = path.string();
    currentDB_ = std::move(db);
    migrationFailed_ = false;
    return true;
}

bool MNDataStore::refuseNewerSchema(Database& db) {
    // This build would misread such a file and write it in its own way: it is never opened.
    if (Schema::readVersion(db).version <= Schema::CurrentVersion) return false;
    setError(foundation::Error::withDescription(ErrorDomain, NewerVersion,
                                                "The data was saved by a newer version of Menolia."));
    return true;
}

void MNDataStore::handDatabaseToRecordClasses(const DatabaseHandle& db) {
    Period::useDatabase(db);
    MNNote::useDatabase(db);
    MNNote2::useDatabase(db);
    Remark::useDatabase(db);
    Mood::useDatabase(db);
    Symptom::useDatabase(db);
    Weight::useDatabase(db);
    Temperature::useDatabase(db);
    MNPill::useDatabase(db);
    MNOvulation::useDatabase(db);
    DBInfo::useDatabase(db);
}

bool MNDataStore::closeCurrentDB() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::weak_ptr<Database> closing;
    {
        foundation::MutexLock lock(fieldsMutex_);
        closing = currentDB_;
        currentDB_.reset();
    }
    handDatabaseToRecordClasses(nullptr);
    MNNotification::useDatabase(nullptr);
    MNExercise::useDatabaseForFitbit(nullptr);
    // A worker's step is short, and it never needs the main thread to end it; what the main
    // thread itself still holds will not be let go meanwhile, so the wait has an end.
    return Database::waitUntilClosed(closing, std::chrono::seconds(10));
}

bool MNDataStore::setupExercisesDB() {
    const fs::path path = foundation::Folders::documents() / kExercisesName;
    std::error_code ec;
    if (!fs::exists(path, ec) && !copyFileAtomically(foundation::Folders::resources() / kExercisesName, path, nullptr)) {
        return false;
    }
    keepPrivate(path);
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadWrite);
    if (!db) return false;
    {
        foundation::MutexLock lock(fieldsMutex_);
        exercisesDB_ = db;
    }
    MNExercise::useDatabaseForStandard(db);
    return true;
}

bool MNDataStore::verifyDBAtPath(const fs::path& path) { return hasPeriodsTable(path).value_or(false); }

MNDataStore::FileVerdict MNDataStore::checkReplacementFile(const fs::path& path) {
    if (!hasPeriodsTable(path).value_or(false)) return FileVerdict::NotADatabase;
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadOnly);
    if (!db) return FileVerdict::NotADatabase;
    // The objects first: a trigger would run on the user's next saves, and the integrity check
    // below then only evaluates our own indexes.
    DatabaseHandle templateDB = Database::open(foundation::Folders::resources() / kTemplateName, Database::OpenMode::ReadOnly);
    if (!Schema::holdsOnlyOwnObjects(*db, Schema::ownObjectForms(templateDB.get()))) return FileVerdict::ForeignObjects;
    // A newer schema would pass the migration unchanged and then be misread.
    const int version = Schema::readVersion(*db).version;
    if (version < 0 || version > Schema::CurrentVersion) return FileVerdict::NewerVersion;
    ResultSet rs = db->executeQuery("PRAGMA integrity_check(1)");
    const bool sound = rs.next() && rs.stringForColumnIndex(0) == "ok" && !rs.failed();
    return sound ? FileVerdict::Usable : FileVerdict::Damaged;
}

// ---- Migration and readiness ------------------------------------------------------------------

bool MNDataStore::migrateDB() {
    Period::setDelegate(nullptr);
    MNNote2::setDelegate(nullptr);
    DBInfo::setDelegate(nullptr);
    Symptom::setDelegate(nullptr);
    Mood::setDelegate(nullptr);
    MNPill::setDelegate(nullptr);

    DatabaseHandle db = currentDB();
    if (!db) {
        // Nothing was opened: the opening's own error says why.
        foundation::MutexLock lock(fieldsMutex_);
        migrationFailed_ = true;
        return false;
    }
    Schema::LadderResult result = Schema::migrate(db);
    foundation::MutexLock lock(fieldsMutex_);
    migrationFailed_ = !result.ok;
    if (!result.ok) {
        setupDBError_ = foundation::Error::withDescription(ErrorDomain, MigrationFailed,
                                                          "The database could not be updated: " + result.error);
    }
    return result.ok;
}

void MNDataStore::updateData() {
    // It fills the records' kept lists and installs their delegates, which the main loop reads:
    // only the migration may run on a worker.
    MENOLIA_ASSERT_MAIN_THREAD();
    {
        foundation::MutexLock lock(fieldsMutex_);
        // A database whose schema could not be brought up to date is never reported ready.
        if (!currentDB_ || migrationFailed_) return;
    }
    if (DatabaseHandle db = currentDB()) {
        for (const char* statement : Schema::indexStatements()) {
            // The reads are only slower without them; the next opening tries again.
            if (!db->executeUpdate(statement, {})) break;
        }
    }
    saveMoodsToDatabase();
    saveSymptomsToDatabase();
    MNPill::preload();
    Period::clearCache();

    const MNChangeDelegateFactories& make = factories();
    auto build = [](const MNChangeDelegateFactories::Factory& factory) {
        return factory ? factory() : std::shared_ptr<MNModelChangeDelegate>();
    };
    Period::setDelegate(build(make.period));
    MNNote2::setDelegate(build(make.note));
    Symptom::setDelegate(build(make.symptom));
    Mood::setDelegate(build(make.mood));
    MNPill::setDelegate(build(make.pill));

    DBInfo::saveTempAndWeightUnits();
    long ovulationIndex = foundation::UserDefaults::standard().integerForKey(DefaultOvulationKey);
    if ((ovulationIndex < 0 || static_cast<std::size_t>(ovulationIndex) >= OvulationMap().size()) &&
        !DBInfo::setDefaultOvulationDays(14)) {
        // Such an index reads as 14 days everywhere meanwhile; the next opening stores it again.
    }
    DBInfo::exportInfoToUserDefaults();
    // Last, so that none of the settings writes above reach it.
    DBInfo::setDelegate(build(make.dbInfo));

    queueStatus(DataStoreStatusReady);
}

// ---- Seeding ------------------------------------------------------------------------------------

void MNDataStore::saveMoodsToDatabase() {
    nlohmann::json list = readSeedList();
    auto moods = list.find("moods");
    DatabaseHandle db = currentDB();
    if (db && moods != list.end() && moods->is_array()) {
        Database::Transaction unit(*db);
        bool written = unit.active();
        for (const auto& item : *moods) {
            if (!written) break;
            if (!item.is_string()) continue;
            const std::string name = item.get<std::string>();
            Mood mood = Mood::standardMoodWithName(name).value_or(Mood());
            if (!mood.isPersisted()) {
                mood.setName(name);
                mood.setHidden(false);
                mood.setCustom(false);
            }
            mood.setImage_name(name);
            // The standard list goes in whole or not at all; the next opening tries again.
            written = mood.saveAndLogForSync(false);
        }
        if (!written || !unit.commit()) unit.rollback();
    }
    Mood::preload();
}

void MNDataStore::saveSymptomsToDatabase() {
    nlohmann::json list = readSeedList();
    auto symptoms = list.find("symptoms");
    DatabaseHandle db = currentDB();
    if (db && symptoms != list.end() && symptoms->is_array()) {
        Database::Transaction unit(*db);
        bool written = unit.active();
        for (const auto& item : *symptoms) {
            if (!written) break;
            if (!item.is_object()) continue;
            const std::string name = textOf(item, "symptom");
            if (name.empty()) continue;
            Symptom symptom = Symptom::standardSymptomWithName(name).value_or(Symptom());
            if (!symptom.isPersisted()) {
                symptom.setName(name);
                symptom.setHidden(false);
                symptom.setCustom(false);
            }
            symptom.setValue_map(textOf(item, "stringValue"));
            symptom.setImage_name(textOf(item, "segmentsImageName"));
            written = symptom.saveAndLogForSync(false);
        }
        if (!written || !unit.commit()) unit.rollback();
    }
    Symptom::preload();
}

// ---- Class state --------------------------------------------------------------------------------

MNChangeDelegateFactories& MNDataStore::installedDefaults() {
    static MNChangeDelegateFactories defaults;
    return defaults;
}

MNChangeDelegateFactories& MNDataStore::factories() {
    static MNChangeDelegateFactories current = defaultChangeDelegateFactories();
    return current;
}

void MNDataStore::setChangeDelegateFactories(MNChangeDelegateFactories factories) {
    MNDataStore::factories() = std::move(factories);
}

void MNDataStore::setDefaultChangeDelegateFactories(MNChangeDelegateFactories factories) {
    installedDefaults() = factories;
    setChangeDelegateFactories(std::move(factories));
}

MNChangeDelegateFactories MNDataStore::defaultChangeDelegateFactories() { return installedDefaults(); }

void MNDataStore::resetRecordClasses() {
    Period::resetClassState();
    MNNote::resetClassState();
    MNNote2::resetClassState();
    Remark::resetClassState();
    Mood::resetClassState();
    Symptom::resetClassState();
    Weight::resetClassState();
    Temperature::resetClassState();
    MNPill::resetClassState();
    MNOvulation::resetClassState();
    DBInfo::resetClassState();
    MNNotification::resetClassState();
    MNExercise::resetClassState();
}

void MNDataStore::resetForTesting() {
    resetRecordClasses();
    setChangeDelegateFactories(defaultChangeDelegateFactories());
    MNDataStore& store = defaultStore();
    store.setStatus(DataStoreStatusOpening);
    foundation::MutexLock lock(store.fieldsMutex_);
    store.currentDBPath_.clear();
    store.currentDB_.reset();
    store.exercisesDB_.reset();
    store.setupDBError_.reset();
    store.migrationFailed_ = false;
}
