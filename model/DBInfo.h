#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "model/Database.h"
#include "model/RecordClassState.h"
#include "model/MNModelChangeDelegate.h"

// One row of db_info: the schema version row, or the durable copy of one setting whose
// working copy lives in user defaults. The class keeps both copies in step.
class DBInfo : public RecordClassState<DBInfo> {
public:
    DBInfo() = default;
    DBInfo(std::string key, std::string value) : key_(std::move(key)), value_(std::move(value)) {}

    // ---- Class state ----
    static void resetClassState();

    // ---- Both copies ----
    // Resets the working copies to their defaults (units and the community tab untouched).
    static void initDefaults();
    // The durable copy of the open database over the working copy.
    static void exportInfoToUserDefaults();
    // The working copy into the database (the class operation that backups and database
    // switches call; the instance save() writes one row).
    static void saveAll();
    static void saveTempAndWeightUnits();

    static int getVersion();
    static std::optional<DBInfo> infoForKey(const std::string& key);
    // Each sets the user default, synchronizes, and writes "%ld" / "%f" into the key's row.
    static DBInfo setInteger(std::int64_t value, const std::string& key);
    static DBInfo setBool(std::int64_t value, const std::string& key);
    static DBInfo setFloat(float value, const std::string& key);
    static bool removeAll();
    // Every row but the version row.
    static std::vector<DBInfo> allData();

    // ---- Settings for the TTC module (DBInfoTTC.cpp) ----
    // Every row but the version row as key -> value text (lengths as days, the ovulation index as
    // its days), with allTTCDataForTTCJS() over it.
    static nlohmann::json allDataForTTCJS();
    // The TTC method switches and TTC settings present in user defaults, and TTCModeKey always.
    static nlohmann::json allTTCDataForTTCJS();

    // ---- Typed settings ----
    static int defaultCycleLength();
    static void setDefaultCycleLength(int length);
    static int defaultPeriodLength();
    static void setDefaultPeriodLength(int length);
    static int defaultOvulationDays();
    static void setDefaultOvulationDays(int days);
    static int defaultMinCycleLength();
    static void setDefaultMinCycleLength(int length);
    static int defaultMaxCycleLength();
    static void setDefaultMaxCycleLength(int length);
    static bool hasNoneDefaultMaxCycleLength();
    static void setHasNoneDefaultMaxCycleLength(bool none);
    static bool alwaysUseDefaultCycleLength();
    static std::int64_t sleepGoalHours();
    static void setSleepGoalHours(std::int64_t hours);
    static float calorieIntakeGoal();
    static void setCalorieIntakeGoal(float calories);
    static std::int64_t stepsGoal();
    static void setStepsGoal(std::int64_t steps);
    static std::int64_t waterIntakeGoalInCups();
    static void setWaterIntakeGoalInCups(std::int64_t cups);
    static float goalWeight();
    static void setGoalWeight(float pounds);
    static float height();
    static void setHeight(float inches);
    static std::uint64_t waterIntakeUnit();
    static void setWaterIntakeUnit(std::uint64_t unit);
    static std::uint64_t weightUnit();
    static void setWeightUnit(std::uint64_t unit);
    static bool isCycleLengthWithinValidRange(int length);

    // ---- One row ----
    bool save() { return saveAndLogForSync(true); }
    bool remove() { return removeAndLogForSync(true); }
    bool saveAndLogForSync(bool logForSync);
    bool removeAndLogForSync(bool logForSync);
    void updateWithRS(const ResultSet& rs);
    bool hasSameDataWith(const DBInfo& other) const;
    // {"key", "value"} for the TTC module: lengths as days, the ovulation index as its days.
    nlohmann::json dataToTTCJS() const;
    std::string description() const;

    std::int64_t primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    const std::string& key() const { return key_; }
    void setKey(std::string key) { key_ = std::move(key); }
    const std::string& value() const { return value_; }
    void setValue(std::string value) { value_ = std::move(value); }

private:

    std::int64_t primaryKey_ = -1;
    std::string key_;
    std::string value_;
};
