#include "model/MNDataStore.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <system_error>

#include <plist/plist.h>

#include "health/MNExercise.h"
#include "model/DBInfo.h"
#include "model/LegacyNoteItems.h"
#include "model/MNNote.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/MNPill.h"
#include "model/Mood.h"
#include "model/Period.h"
#include "model/Schema.h"
#include "model/SettingKeys.h"
#include "model/Symptom.h"
#include "model/TextValues.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "reminders/MNNotification.h"
#include "shell/RegisteredDefaults.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kTemplateName = "menolia.sqlite";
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
void removeSideFiles(const fs::path& db) {
    std::error_code ignored;
    for (const char* suffix : {"-journal", "-wal", "-shm"}) fs::remove(fs::path(db.string() + suffix), ignored);
}

// Copies through a temporary file and a rename, so that a copy cut short (a full disk) never
// leaves a partial database under the real name.
bool copyFileAtomically(const fs::path& from, const fs::path& to, std::string* why) {
    std::error_code ec;
    fs::path partial = to;
    partial += ".partial";
    fs::remove(partial, ec);
    if (!fs::copy_file(from, partial, fs::copy_options::overwrite_existing, ec)) {
        if (why) *why = ec.message();
        fs::remove(partial, ec);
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
        uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i) array.push_back(jsonFromPlist(plist_array_get_item(node, i)));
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
    std::lock_guard lock(statusMutex_);
    return status_;
}

void MNDataStore::setStatus(unsigned status) {
    std::lock_guard lock(statusMutex_);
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
    std::lock_guard lock(fieldsMutex_);
    return currentDBPath_;
}

DatabaseHandle MNDataStore::currentDB() const {
    std::lock_guard lock(fieldsMutex_);
    return currentDB_;
}

DatabaseHandle MNDataStore::exercisesDB() const {
    std::lock_guard lock(fieldsMutex_);
    return exercisesDB_;
}

std::optional<foundation::Error> MNDataStore::setupDBError() const {
    std::lock_guard lock(fieldsMutex_);
    return setupDBError_;
}

void MNDataStore::setError(foundation::Error error) {
    std::lock_guard lock(fieldsMutex_);
    setupDBError_ = std::move(error);
}

std::string MNDataStore::currentDBFileName() {
    auto& defaults = foundation::UserDefaults::standard();
    if (defaults.boolForKey(SyncOptionKey) && readsAsTrue(defaults.objectForKey(CompanionPushPullKey))) {
        return kCompanionName;
    }
    char name[64];
    std::snprintf(name, sizeof name, "menolia_%ld.sqlite", 0L);
    return name;
}

// ---- Opening ------------------------------------------------------------------------------------

bool MNDataStore::useAccount(long, bool overwrite) {
    // Observers always see "opening" first, also when the opening fails.
    queueStatus(DataStoreStatusOpening);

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
    if (fs::exists(path, ec)) return true;
    std::string why;
    if (!copyFileAtomically(foundation::Folders::resources() / kTemplateName, path, &why)) {
        setError(foundation::Error::withDescription(ErrorDomain, TemplateCopyFailed,
                                                    "The database file could not be created: " + why));
        return false;
    }
    return true;
}

bool MNDataStore::initializeDatabase(const std::string& fileName) {
    const fs::path path = foundation::Folders::documents() / fileName;
    std::string why;
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadWrite, &why);
    if (!db) {
        setError(foundation::Error::withDescription(ErrorDomain, OpenFailed, "The database could not be opened: " + why));
        return false;
    }
    std::lock_guard lock(fieldsMutex_);
    currentDBPath_ = path.string();
    currentDB_ = std::move(db);
    migrationFailed_ = false;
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
    std::weak_ptr<Database> closing;
    {
        std::lock_guard lock(fieldsMutex_);
        closing = currentDB_;
        currentDB_.reset();
    }
    handDatabaseToRecordClasses(nullptr);
    MNNotification::useDatabase(nullptr);
    MNExercise::useDatabaseForFitbit(nullptr);
    return closing.expired();
}

bool MNDataStore::setupExercisesDB() {
    const fs::path path = foundation::Folders::documents() / kExercisesName;
    std::error_code ec;
    if (!fs::exists(path, ec) && !copyFileAtomically(foundation::Folders::resources() / kExercisesName, path, nullptr)) {
        return false;
    }
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadWrite);
    if (!db) return false;
    {
        std::lock_guard lock(fieldsMutex_);
        exercisesDB_ = db;
    }
    MNExercise::useDatabaseForStandard(db);
    return true;
}

bool MNDataStore::verifyDBAtPath(const fs::path& path) {
    DatabaseHandle db = Database::open(path, Database::OpenMode::ReadOnly);
    if (!db) return false;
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
        std::lock_guard lock(fieldsMutex_);
        migrationFailed_ = true;
        return false;
    }
    Schema::LadderResult result = Schema::migrate(db);
    std::lock_guard lock(fieldsMutex_);
    migrationFailed_ = !result.ok;
    if (!result.ok) {
        setupDBError_ = foundation::Error::withDescription(ErrorDomain, MigrationFailed,
                                                          "The database could not be updated: " + result.error);
    }
    return result.ok;
}

void MNDataStore::updateData() {
    {
        std::lock_guard lock(fieldsMutex_);
        // A database whose schema could not be brought up to date is never reported ready.
        if (!currentDB_ || migrationFailed_) return;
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
    if (ovulationIndex < 0 || static_cast<std::size_t>(ovulationIndex) >= OvulationMap().size()) {
        DBInfo::setDefaultOvulationDays(14);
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
        for (const auto& item : *moods) {
            if (!item.is_string()) continue;
            const std::string name = item.get<std::string>();
            Mood mood = Mood::standardMoodWithName(name).value_or(Mood());
            if (!mood.isPersisted()) {
                mood.setName(name);
                mood.setHidden(false);
                mood.setCustom(false);
            }
            mood.setImage_name(name);
            mood.saveAndLogForSync(false);
        }
        unit.commit();
    }
    Mood::preload();
}

void MNDataStore::saveSymptomsToDatabase() {
    nlohmann::json list = readSeedList();
    auto symptoms = list.find("symptoms");
    DatabaseHandle db = currentDB();
    if (db && symptoms != list.end() && symptoms->is_array()) {
        Database::Transaction unit(*db);
        for (const auto& item : *symptoms) {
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
            symptom.saveAndLogForSync(false);
        }
        unit.commit();
    }
    Symptom::preload();
}

// ---- Class state --------------------------------------------------------------------------------

MNChangeDelegateFactories& MNDataStore::factories() {
    static MNChangeDelegateFactories current = defaultChangeDelegateFactories();
    return current;
}

void MNDataStore::setChangeDelegateFactories(MNChangeDelegateFactories factories) {
    MNDataStore::factories() = std::move(factories);
}

// defaultChangeDelegateFactories() is defined beside the delegates, in MNDataStoreDelegates.cpp.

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
    std::lock_guard lock(store.fieldsMutex_);
    store.currentDBPath_.clear();
    store.currentDB_.reset();
    store.exercisesDB_.reset();
    store.setupDBError_.reset();
    store.migrationFailed_ = false;
}
