/*
 * Keeps each setting in two places, a working copy in user defaults and a text row in the db_info
 * table, and moves values between them. The setters run through storeSetting, which changes the
 * working copy, writes the row and undoes the first when the second fails. saveAll carries the
 * working copies into the table in one transaction, and exportInfoToUserDefaults goes the other
 * way, starting from a reset. The typed getters read user defaults alone, so they answer even when
 * no database is open. The database handle and the change delegate are shared by the whole class,
 * and without a database the table reads come back empty and the row writes fail.
 */
#include "model/DBInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <optional>

#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "model/TextFunctions.h"
#include "model/TextValues.h"
#include "platform/foundation/UserDefaults.h"

namespace {

enum class Kind { Integer, Bool, Float };

// The two kinds differ for the temperature and weight units: saveAll() reads them as bools, so the
// row text is "0" or "1", while the export sets that text back as an integer.
struct MirroredSetting {
    const char* key;
    Kind savedWith;    // which setter saveAll() uses
    Kind exportedAs;   // how exportInfoToUserDefaults() sets the user default
};

// The settings that travel with the data, in the order saveAll() writes them and
// exportInfoToUserDefaults() matches them.
const MirroredSetting kMirrored[] = {
    {PeriodDaysKey, Kind::Integer, Kind::Integer},
    {DefaultCycleKey, Kind::Integer, Kind::Integer},
    {DefaultOvulationKey, Kind::Integer, Kind::Integer},
    {PregnancyModeEnabledKey, Kind::Bool, Kind::Bool},
    {AlwaysDefaultCycleKey, Kind::Bool, Kind::Bool},
    {TempUnitKey, Kind::Bool, Kind::Integer},
    {WeightUnitKey, Kind::Bool, Kind::Integer},
    {DefaultMinCycleKey, Kind::Integer, Kind::Integer},
    {DefaultMaxCycleKey, Kind::Integer, Kind::Integer},
    {HasNoneDefaultMaxCycleKey, Kind::Bool, Kind::Bool},
    {SleepGoalKey, Kind::Integer, Kind::Integer},
    {CalorieIntakeGoalKey, Kind::Float, Kind::Float},
    {StepsGoalKey, Kind::Integer, Kind::Integer},
    {WaterIntakeGoalKey, Kind::Integer, Kind::Integer},
    {WaterIntakeUnitKey, Kind::Integer, Kind::Integer},
    {WeightGoalKey, Kind::Float, Kind::Float},
    {HeightKey, Kind::Float, Kind::Float},
    {HideSocialTabKey, Kind::Bool, Kind::Bool},
};

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

std::string longText(std::int64_t value) { return std::to_string(value); }

// "%f" gives six decimals, so 1.5 becomes "1.500000". saveAll() compares this text with the row's,
// so both ways of writing a float must share the format. The longest float takes 48 characters
// with sign and terminator, which fits the buffer.
std::string floatText(float value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%f", static_cast<double>(value));
    return buffer;
}

// An index outside the ovulation table counts as index 1 (14 days).
std::size_t ovulationIndex(std::int64_t index) {
    const auto& map = OvulationMap();
    if (index < 0 || static_cast<std::size_t>(index) >= map.size()) return 1;
    return static_cast<std::size_t>(index);
}

// What the working copy holds of its own (none where only a registered default answers), so
// that putting it back leaves the registered default in place.
nlohmann::json storedValue(const std::string& key) {
    // A null JSON value stands for "nothing stored". Both callers hand the result back to
    // setObject when the row write fails.
    return defaults().hasStoredValue(key) ? defaults().objectForKey(key) : nlohmann::json();
}

// Finds the key's row or starts one, sets its value and saves it; none when the row was not
// written.
std::optional<DBInfo> storeRow(const std::string& key, const std::string& value) {
    // A row that was found carries its primary key, so save() updates it; a fresh one has -1 and
    // is inserted. Skipping the lookup would add a second row for the same key.
    DBInfo row = DBInfo::infoForKey(key).value_or(DBInfo(key, std::string()));
    row.setValue(value);
    if (!row.save()) return std::nullopt;
    return row;
}

// The working copy first (the change delegate reads it), then the durable one. A row that cannot
// be written puts the working copy back, so that the two never disagree.
template <typename SetDefault>
std::optional<DBInfo> storeSetting(const std::string& key, const std::string& value, SetDefault setDefault) {
    auto& d = defaults();
    // Must be read before setDefault runs, because the old value is gone from user defaults
    // afterwards.
    const nlohmann::json before = storedValue(key);
    setDefault(d);
    d.synchronize();
    std::optional<DBInfo> row = storeRow(key, value);
    if (!row) {
        d.setObject(key, before);
        d.synchronize();
    }
    return row;
}

} // namespace

void DBInfo::resetClassState() {
    db_.reset();
    delegate_.reset();
}

// The result set must stand on a row, and its query must select pk, key and value, since the
// columns are fetched by name.
void DBInfo::updateWithRS(const ResultSet& rs) {
    primaryKey_ = rs.longForColumn("pk");
    key_ = rs.stringForColumn("key");
    value_ = rs.stringForColumn("value");
}

// ---- Both copies ------------------------------------------------------------------------------

void DBInfo::initDefaults() {
    auto& d = defaults();
    // The two lengths are held as days minus one: 3 means a period of 4 days and 27 a cycle of 28.
    // The ovulation setting is an index into OvulationMap(), not a number of days.
    d.setInteger(PeriodDaysKey, 3);
    d.setInteger(DefaultCycleKey, 27);
    d.setInteger(DefaultOvulationKey, 1);
    d.setBool(PregnancyModeEnabledKey, false);
    d.setBool(AlwaysDefaultCycleKey, false);
    // These are removed instead of set, so that a registered default, where there is one, answers
    // for them again.
    for (const char* key : {DefaultMinCycleKey, DefaultMaxCycleKey, HasNoneDefaultMaxCycleKey, SleepGoalKey,
                            CalorieIntakeGoalKey, StepsGoalKey, WaterIntakeGoalKey, WaterIntakeUnitKey, WeightGoalKey,
                            HeightKey}) {
        d.removeObjectForKey(key);
    }
}

void DBInfo::exportInfoToUserDefaults() {
    // The reset comes first so that a setting with no row in this database does not keep the value
    // of the one opened before. It also takes place when no database is open.
    initDefaults();
    if (!db_) return;
    auto& d = defaults();
    ResultSet rs = db_->executeQuery("SELECT * FROM db_info");
    while (rs.next()) {
        std::string key = rs.stringForColumn("key");
        std::string value = rs.stringForColumn("value");
        for (const MirroredSetting& setting : kMirrored) {
            // Case is ignored in the match, but the value is stored under the table's own spelling
            // of the key. A row that matches no entry, such as the version row, is passed over; if
            // two rows match one setting, the later one read wins.
            if (!EqualsIgnoringCase(key, setting.key)) continue;
            if (std::string(setting.key) == HideSocialTabKey) {
                // While the import flag is set, the row's value for this tab is ignored and the
                // working copy stays. A successful saveAll() clears the flag.
                if (!d.boolForKey(IsImportingFromLiteKey)) {
                    d.setBool(HideSocialTabKey, TextBoolValue(value));
                    d.setBool(didHideSocialValueChangedKey, true);
                }
            } else if (setting.exportedAs == Kind::Integer) {
                d.setInteger(setting.key, static_cast<long>(TextLongValue(value)));
            } else if (setting.exportedAs == Kind::Bool) {
                d.setBool(setting.key, TextBoolValue(value));
            } else {
                d.setFloat(setting.key, TextFloatValue(value));
            }
            break;
        }
    }
}

bool DBInfo::saveAll() {
    if (!db_) return false;
    auto& d = defaults();
    // Every backup comes here on the main thread: a row that already holds its setting's value is
    // not written again, and the rest are written in one unit, so that a backup never carries
    // some settings new and some old.
    std::map<std::string, std::string> rows;
    {
        // The inner block ends this result set before the transaction begins. If a key occurs
        // twice, emplace keeps the first row read.
        ResultSet rs = db_->executeQuery("SELECT key, value FROM db_info");
        while (rs.next()) rows.emplace(rs.stringForColumn("key"), rs.stringForColumn("value"));
    }
    Database::Transaction unit(*db_);
    bool written = unit.active();
    // A database without a version row gets one here. getVersion() ignores case while infoForKey()
    // does not, so the number written is 0 unless a row spelled in another case supplies one.
    if (written && !infoForKey("version")) {
        DBInfo version("version", std::to_string(getVersion()));
        written = version.save();
    }
    for (const MirroredSetting& setting : kMirrored) {
        if (!written) break;
        // A setting with neither a stored nor a registered value is skipped: no row is made for
        // it, and a row already there stays as it is.
        if (d.objectForKey(setting.key).is_null()) continue;
        std::string value;
        // The text has to be formed exactly as the setters form it, or the comparison below would
        // find a difference each time and rewrite unchanged rows.
        switch (setting.savedWith) {
        case Kind::Integer: value = longText(d.integerForKey(setting.key)); break;
        case Kind::Bool: value = longText(d.boolForKey(setting.key) ? 1 : 0); break;
        case Kind::Float: value = floatText(d.floatForKey(setting.key)); break;
        }
        if (auto row = rows.find(setting.key); row != rows.end() && row->second == value) continue;
        // Writes the row alone, since the working copy is the source here and already holds the
        // value.
        written = storeRow(setting.key, value).has_value();
    }
    // The commit is attempted only if each write went through; a failed write, a failed commit or
    // a transaction that never became active ends in the rollback.
    if (!written || !unit.commit()) {
        unit.rollback();
        return false;
    }
    // Cleared only after the commit, so a failed save leaves the import flag in force for the next
    // export.
    d.setBool(IsImportingFromLiteKey, false);
    d.synchronize();
    return true;
}

void DBInfo::saveTempAndWeightUnits() {
    auto& d = defaults();
    for (const char* key : {TempUnitKey, WeightUnitKey}) {
        if (d.objectForKey(key).is_null()) continue;
        // With a working copy of true and a row of "0", value is 1, its text "1" differs from the
        // row, and setBool stores "1".
        const std::int64_t value = d.boolForKey(key) ? 1 : 0;
        // Every launch comes here; a unit the data already holds needs no writes, and one that
        // could not be written is written at the next launch.
        if (std::optional<DBInfo> row = infoForKey(key); row && row->value() == longText(value)) continue;
        // The first failure ends the loop, so the weight unit is not tried once the temperature
        // unit could not be written.
        if (!setBool(value, key)) return;
    }
}

// Reads through the whole table because the key is compared without regard to case. The last
// matching row decides, and 0 means that none was found.
int DBInfo::getVersion() {
    if (!db_) return 0;
    int version = 0;
    ResultSet rs = db_->executeQuery("SELECT * FROM db_info");
    while (rs.next()) {
        if (EqualsIgnoringCase(rs.stringForColumn("key"), "version")) {
            version = TextIntegerValue(rs.stringForColumn("value"));
        }
    }
    return version;
}

// Matches the key exactly, case included, unlike getVersion() and the export. The row returned is
// a copy with its primary key, so changing it has no effect on the table until save() is called.
std::optional<DBInfo> DBInfo::infoForKey(const std::string& key) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery("SELECT * FROM db_info WHERE key=?", {key});
    if (!rs.next()) return std::nullopt;
    DBInfo row;
    row.updateWithRS(rs);
    return row;
}

std::optional<DBInfo> DBInfo::setInteger(std::int64_t value, const std::string& key) {
    // The lambda holds key and value by reference, which works because storeSetting calls it
    // before returning.
    return storeSetting(key, longText(value),
                        [&](foundation::UserDefaults& d) { d.setInteger(key, static_cast<long>(value)); });
}

std::optional<DBInfo> DBInfo::setBool(std::int64_t value, const std::string& key) {
    // The row keeps the number as text, while the working copy keeps only whether it is nonzero.
    return storeSetting(key, longText(value), [&](foundation::UserDefaults& d) { d.setBool(key, value != 0); });
}

std::optional<DBInfo> DBInfo::setFloat(float value, const std::string& key) {
    return storeSetting(key, floatText(value), [&](foundation::UserDefaults& d) { d.setFloat(key, value); });
}

// A rollback undoes rows but not user defaults, which the setters called by `writes` change at
// once. So `keys` must name each setting that `writes` touches; one left out would keep its new
// working copy beside its old row. Without a database or an active transaction, `writes` is not
// run.
bool DBInfo::writeInOneUnit(const std::vector<std::string>& keys, const std::function<bool()>& writes) {
    if (!db_) return false;
    auto& d = defaults();
    std::vector<nlohmann::json> before;
    // Collected before the transaction and in the order of `keys`, so that the restoring loop can
    // pair the two by index.
    for (const std::string& key : keys) before.push_back(storedValue(key));
    Database::Transaction unit(*db_);
    if (unit.active() && writes() && unit.commit()) return true;
    unit.rollback();
    for (std::size_t i = 0; i < keys.size(); ++i) d.setObject(keys[i], before[i]);
    d.synchronize();
    return false;
}

bool DBInfo::removeAll() {
    // The local copy makes both notifications go to the same delegate, even if the class state is
    // reset between them.
    auto delegate = delegate_;
    if (delegate) delegate->willRemoveAll();
    initDefaults();
    // initDefaults() leaves these three alone, so they have to be cleared separately here.
    defaults().removeObjectForKey(WeightUnitKey);
    defaults().removeObjectForKey(TempUnitKey);
    defaults().removeObjectForKey(HideSocialTabKey);
    // Remains 0 when there is no version row; the DELETE then spares only a row whose pk is 0.
    std::int64_t versionRow = 0;
    if (auto version = infoForKey("version")) versionRow = version->primaryKey();
    bool ok = db_ && db_->executeUpdate("DELETE from db_info where pk != ?", {versionRow});
    if (delegate) delegate->didRemoveAll();
    return ok;
}

std::vector<DBInfo> DBInfo::allData() {
    std::vector<DBInfo> rows;
    if (!db_) return rows;
    ResultSet rs = db_->executeQuery("SELECT * FROM db_info");
    while (rs.next()) {
        DBInfo row;
        row.updateWithRS(rs);
        if (!EqualsIgnoringCase(row.key_, "version")) rows.push_back(std::move(row));
    }
    return rows;
}

// ---- Typed settings ---------------------------------------------------------------------------

int DBInfo::defaultCycleLength() { return static_cast<int>(defaults().integerForKey(DefaultCycleKey) + 1); }
// The getter adds back the day taken off here, so 28 is stored as 27. The period length does the
// same, and initDefaults() and dataToTTCJS() rely on this form, so all of them must change
// together.
bool DBInfo::setDefaultCycleLength(int length) { return setInteger(length - 1, DefaultCycleKey).has_value(); }

int DBInfo::defaultPeriodLength() { return static_cast<int>(defaults().integerForKey(PeriodDaysKey) + 1); }
bool DBInfo::setDefaultPeriodLength(int length) { return setInteger(length - 1, PeriodDaysKey).has_value(); }

int DBInfo::defaultOvulationDays() {
    // The stored index may come from a row's text, so it is brought into range before the table is
    // read.
    std::size_t index = ovulationIndex(defaults().integerForKey(DefaultOvulationKey));
    return TextIntegerValue(OvulationMap()[index]);
}

bool DBInfo::setDefaultOvulationDays(int days) {
    const auto& map = OvulationMap();
    auto it = std::find(map.begin(), map.end(), std::to_string(days));
    // A number of days missing from the table is stored as index 1 and therefore reads back as 14.
    std::int64_t index = it == map.end() ? 1 : static_cast<std::int64_t>(it - map.begin());
    return setInteger(index, DefaultOvulationKey).has_value();
}

// The minimum and maximum are stored as plain days, without the offset of the default lengths.
int DBInfo::defaultMinCycleLength() { return static_cast<int>(defaults().integerForKey(DefaultMinCycleKey)); }
bool DBInfo::setDefaultMinCycleLength(int length) { return setInteger(length, DefaultMinCycleKey).has_value(); }

int DBInfo::defaultMaxCycleLength() { return static_cast<int>(defaults().integerForKey(DefaultMaxCycleKey)); }
bool DBInfo::setDefaultMaxCycleLength(int length) { return setInteger(length, DefaultMaxCycleKey).has_value(); }

bool DBInfo::hasNoneDefaultMaxCycleLength() { return defaults().boolForKey(HasNoneDefaultMaxCycleKey); }
bool DBInfo::setHasNoneDefaultMaxCycleLength(bool none) {
    return setBool(none ? 1 : 0, HasNoneDefaultMaxCycleKey).has_value();
}

bool DBInfo::alwaysUseDefaultCycleLength() { return defaults().boolForKey(AlwaysDefaultCycleKey); }

// The goal is stored in seconds: 8 hours become 28800. The integer division drops a part hour, so
// 27000 reads as 7.
std::int64_t DBInfo::sleepGoalHours() { return defaults().integerForKey(SleepGoalKey) / 3600; }
bool DBInfo::setSleepGoalHours(std::int64_t hours) { return setInteger(hours * 3600, SleepGoalKey).has_value(); }

float DBInfo::calorieIntakeGoal() { return defaults().floatForKey(CalorieIntakeGoalKey); }
bool DBInfo::setCalorieIntakeGoal(float calories) { return setFloat(calories, CalorieIntakeGoalKey).has_value(); }

std::int64_t DBInfo::stepsGoal() { return defaults().integerForKey(StepsGoalKey); }
bool DBInfo::setStepsGoal(std::int64_t steps) { return setInteger(steps, StepsGoalKey).has_value(); }

std::int64_t DBInfo::waterIntakeGoalInCups() {
    return FluidOuncesToCups(static_cast<int>(defaults().integerForKey(WaterIntakeGoalKey)));
}
bool DBInfo::setWaterIntakeGoalInCups(std::int64_t cups) {
    // The goal is stored in fluid ounces, and the cast drops any fraction of an ounce left by the
    // conversion.
    return setInteger(static_cast<std::int64_t>(CupsToFluidOunces(static_cast<float>(cups))), WaterIntakeGoalKey)
        .has_value();
}

float DBInfo::goalWeight() { return defaults().floatForKey(WeightGoalKey); }
bool DBInfo::setGoalWeight(float pounds) { return setFloat(pounds, WeightGoalKey).has_value(); }

float DBInfo::height() { return defaults().floatForKey(HeightKey); }
bool DBInfo::setHeight(float inches) { return setFloat(inches, HeightKey).has_value(); }

std::uint64_t DBInfo::waterIntakeUnit() { return static_cast<std::uint64_t>(defaults().integerForKey(WaterIntakeUnitKey)); }
bool DBInfo::setWaterIntakeUnit(std::uint64_t unit) {
    return setInteger(static_cast<std::int64_t>(unit), WaterIntakeUnitKey).has_value();
}

std::uint64_t DBInfo::weightUnit() { return static_cast<std::uint64_t>(defaults().integerForKey(WeightUnitKey)); }
bool DBInfo::setWeightUnit(std::uint64_t unit) {
    return setInteger(static_cast<std::int64_t>(unit), WeightUnitKey).has_value();
}

// Both bounds are inclusive: with 21 and 35 stored, 21 and 35 pass while 20 and 36 do not. When
// the setting says there is no maximum, 60 passes too, but the minimum still applies.
bool DBInfo::isCycleLengthWithinValidRange(int length) {
    if (defaultMinCycleLength() > length) return false;
    if (hasNoneDefaultMaxCycleLength()) return true;
    return length <= defaultMaxCycleLength();
}

// ---- One row ----------------------------------------------------------------------------------

bool DBInfo::saveAndLogForSync(bool) {
    auto delegate = delegate_;
    // Called before the database is checked, so the delegate also hears of attempts that fail;
    // didSave follows only a written row.
    if (delegate) delegate->willSave(*this);
    if (!db_) return false;
    // A primary key of -1 marks a row that is not in the table yet.
    if (primaryKey_ != -1) {
        if (!db_->executeUpdate("UPDATE db_info SET key=?, value=? WHERE pk=?", {key_, value_, primaryKey_})) {
            return false;
        }
    } else {
        if (!db_->executeUpdate("INSERT INTO db_info (key, value) values (?, ?)", {key_, value_})) return false;
        // Taking over the new id makes the next save() of this object an update instead of a
        // second insert.
        primaryKey_ = db_->lastInsertRowId();
    }
    if (delegate) delegate->didSave(*this);
    return true;
}

bool DBInfo::removeAndLogForSync(bool) {
    auto delegate = delegate_;
    if (delegate) delegate->willRemove(*this);
    if (!db_ || !db_->executeUpdate("DELETE from db_info WHERE pk=?", {primaryKey_})) return false;
    // Back to the unsaved state, so a later save() inserts a new row. The key and value stay, and
    // didRemove can still read them.
    primaryKey_ = -1;
    // The working copy goes only after the row has been deleted, so a failed delete leaves both in
    // place.
    defaults().removeObjectForKey(key_);
    if (delegate) delegate->didRemove(*this);
    return true;
}

// The primary key is left out, so rows stored under different ids count as equal when key and text
// agree.
bool DBInfo::hasSameDataWith(const DBInfo& other) const { return key_ == other.key_ && value_ == other.value_; }

// Turns the stored form into days: a cycle length row of "27" gives "28", and an ovulation row of
// "1" gives "14". Other settings keep their text unchanged.
nlohmann::json DBInfo::dataToTTCJS() const {
    if (EqualsIgnoringCase(key_, PeriodDaysKey) || EqualsIgnoringCase(key_, DefaultCycleKey)) {
        return {{"key", key_}, {"value", std::to_string(TextLongValue(value_) + 1)}};
    }
    if (EqualsIgnoringCase(key_, DefaultOvulationKey)) {
        std::size_t index = ovulationIndex(TextLongValue(value_));
        return {{"key", key_}, {"value", std::to_string(TextIntegerValue(OvulationMap()[index]))}};
    }
    return {{"key", key_}, {"value", value_}};
}

std::string DBInfo::description() const {
    return "DBInfo {pk: " + std::to_string(primaryKey_) + ", key: " + key_ + ", value: " + value_ + " }";
}
