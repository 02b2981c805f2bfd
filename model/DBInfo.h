#pragma once
#include <cstdint>
#include <functional>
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
    // False, and the rows as they were, when a row could not be written.
    [[nodiscard]] static bool saveAll();
    // The unit settings into the database where it holds others; what could not be written is
    // tried again at the next opening.
    static void saveTempAndWeightUnits();

    static int getVersion();
    static std::optional<DBInfo> infoForKey(const std::string& key);
    // Each sets the user default, synchronizes, and writes "%ld" / "%f" into the key's row; the
    // row written, or none (and the user default as it was) when the row was not written.
    [[nodiscard]] static std::optional<DBInfo> setInteger(std::int64_t value, const std::string& key);
    [[nodiscard]] static std::optional<DBInfo> setBool(std::int64_t value, const std::string& key);
    [[nodiscard]] static std::optional<DBInfo> setFloat(float value, const std::string& key);
    // Runs `writes` in one unit of the store with the settings of `keys` among them: when it
    // answers false or the unit cannot be committed, the rows are rolled back and the working
    // copies of those settings put back as they were.
    [[nodiscard]] static bool writeInOneUnit(const std::vector<std::string>& keys, const std::function<bool()>& writes);
    [[nodiscard]] static bool removeAll();
    // Every row but the version row.
    static std::vector<DBInfo> allData();

    // ---- Settings for the TTC module (DBInfoTTC.cpp) ----
    // Every row but the version row as key -> value text (lengths as days, the ovulation index as
    // its days), with allTTCDataForTTCJS() over it.
    static nlohmann::json allDataForTTCJS();
    // The TTC method switches and TTC settings present in user defaults, and TTCModeKey always.
    static nlohmann::json allTTCDataForTTCJS();

    // ---- Typed settings ----
    // Each setter answers whether the setting was stored (see setInteger).
    static int defaultCycleLength();
    [[nodiscard]] static bool setDefaultCycleLength(int length);
    static int defaultPeriodLength();
    [[nodiscard]] static bool setDefaultPeriodLength(int length);
    static int defaultOvulationDays();
    [[nodiscard]] static bool setDefaultOvulationDays(int days);
    static int defaultMinCycleLength();
    [[nodiscard]] static bool setDefaultMinCycleLength(int length);
    static int defaultMaxCycleLength();
    [[nodiscard]] static bool setDefaultMaxCycleLength(int length);
    static bool hasNoneDefaultMaxCycleLength();
    [[nodiscard]] static bool setHasNoneDefaultMaxCycleLength(bool none);
    static bool alwaysUseDefaultCycleLength();
    static std::int64_t sleepGoalHours();
    [[nodiscard]] static bool setSleepGoalHours(std::int64_t hours);
    static float calorieIntakeGoal();
    [[nodiscard]] static bool setCalorieIntakeGoal(float calories);
    static std::int64_t stepsGoal();
    [[nodiscard]] static bool setStepsGoal(std::int64_t steps);
    static std::int64_t waterIntakeGoalInCups();
    [[nodiscard]] static bool setWaterIntakeGoalInCups(std::int64_t cups);
    static float goalWeight();
    [[nodiscard]] static bool setGoalWeight(float pounds);
    static float height();
    [[nodiscard]] static bool setHeight(float inches);
    static std::uint64_t waterIntakeUnit();
    [[nodiscard]] static bool setWaterIntakeUnit(std::uint64_t unit);
    static std::uint64_t weightUnit();
    [[nodiscard]] static bool setWeightUnit(std::uint64_t unit);
    static bool isCycleLengthWithinValidRange(int length);

    // ---- One row ----
    [[nodiscard]] bool save() { return saveAndLogForSync(true); }
    [[nodiscard]] bool remove() { return removeAndLogForSync(true); }
    [[nodiscard]] bool saveAndLogForSync(bool logForSync);
    [[nodiscard]] bool removeAndLogForSync(bool logForSync);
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
