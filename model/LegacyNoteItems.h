#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "model/Database.h"
#include "platform/foundation/Date.h"

// The three value records of the older note tables. The current daily note keeps its remark,
// weight and temperature in memory as one-element lists of these; only the old tables store
// them as rows.

class Remark {
public:
    Remark() = default;

    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState() { db_.reset(); }

    // "SELECT * FROM remarks WHERE pk=?"
    static std::optional<Remark> remarkWithId(std::int64_t pk);

    // Inserts (taking the new row id) or updates the row; the statement's result.
    [[nodiscard]] bool save();

    std::int64_t primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date) { date_ = date; }
    // The remark's text (it stands where other records keep their debugging text).
    const std::string& description() const { return description_; }
    void setDescription(std::string text) { description_ = std::move(text); }

private:
    static inline DatabaseHandle db_;
    std::int64_t primaryKey_ = -1;
    foundation::Date date_{0};
    std::string description_;
};

// What a weight and a temperature of the older notes hold: a dated value with its unit.
class LegacyValueItem {
public:
    std::int64_t primaryKey() const { return primaryKey_; }
    void setPrimaryKey(std::int64_t pk) { primaryKey_ = pk; }
    foundation::Date date() const { return date_; }
    void setDate(foundation::Date date) { date_ = date; }
    std::int64_t unit_type() const { return unitType_; }
    void setUnit_type(std::int64_t unit) { unitType_ = unit; }
    double value() const { return value_; }
    void setValue(double value) { value_ = value; }

protected:
    std::int64_t primaryKey_ = -1;
    foundation::Date date_{0};
    std::int64_t unitType_ = 0;
    double value_ = 0;
};

// A weight in pounds (unit_type is stored and read back, nothing else uses it).
class Weight : public LegacyValueItem {
public:
    Weight() = default;

    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState() { db_.reset(); }

    static std::optional<Weight> weightWithId(std::int64_t pk);
    // Every row, "SELECT * FROM weights ORDER BY date"; empty when none.
    static std::vector<Weight> allWeights();

    [[nodiscard]] bool save();
    std::string description() const; // "Weight {date: %@, %f}"

private:
    static inline DatabaseHandle db_;
};

// A basal temperature in degrees Celsius.
class Temperature : public LegacyValueItem {
public:
    Temperature() = default;

    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState() { db_.reset(); }

    static std::optional<Temperature> temperatureWithId(std::int64_t pk);

    [[nodiscard]] bool save();
    std::string description() const; // "Temperature {date: %@, %f}"

private:
    static inline DatabaseHandle db_;
};
