/*
 * Loads and saves the remark, weight and temperature rows of the older note tables. Each class
 * reads a row by primary key into a fresh record, and each save hands its two statements and the
 * column values to saveValueRow, which inserts or updates depending on whether the record has a
 * key yet. The queries run on the class's own static handle, so useDatabase has to come first;
 * without a handle a load gives nothing or an empty list and a save gives false.
 */
#include "model/LegacyNoteItems.h"

#include <cstdio>
#include <ctime>

namespace {

// The debugging form of a date: "2012-03-01 05:00:00 +0000".
std::string debugDateText(foundation::Date date) {
    // The cast drops the fraction of a second. gmtime_r below breaks the time down in UTC, which
    // is what makes the fixed +0000 in the format true.
    std::time_t t = static_cast<std::time_t>(date.timeIntervalSince1970());
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buffer[40];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S +0000", &tm);
    return buffer;
}

// The format must take a string and then a double, in that order. A longer result is cut at 159
// characters, as snprintf keeps the last byte for the terminator.
std::string formatted(const char* format, const std::string& date, double value) {
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, format, date.c_str(), value);
    return buffer;
}

// Inserts or updates one value row; the key changes only when the insert succeeded.
template <typename Record>
bool saveValueRow(const DatabaseHandle& db, Record& record, const std::string& insert, const std::string& update,
                  SqlArgs values) {
    if (!db) return false;
    // -1 marks a record that has no row yet. A failed insert leaves it at -1, so a later save
    // tries the insert again.
    if (record.primaryKey() == -1) {
        if (!db->executeUpdate(insert, values)) return false;
        record.setPrimaryKey(db->lastInsertRowId());
        return true;
    }
    // Appended last because the WHERE pk=? that ends each update is its last placeholder; the
    // values before it serve insert and update alike.
    values.emplace_back(record.primaryKey());
    return db->executeUpdate(update, values);
}

} // namespace

// ---- Remark ---------------------------------------------------------------------------------

std::optional<Remark> Remark::remarkWithId(std::int64_t pk) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery("SELECT * FROM remarks WHERE pk=?", {pk});
    if (!rs.next()) return std::nullopt;
    Remark remark;
    remark.primaryKey_ = rs.longForColumn("pk");
    remark.description_ = rs.stringForColumn("description");
    remark.date_ = foundation::Date(rs.doubleForColumn("date"));
    return remark;
}

bool Remark::save() {
    // The values follow the placeholders of both statements, date first, although SELECT * is read
    // back by column name.
    return saveValueRow(db_, *this, "INSERT INTO remarks (date, description) values (?, ?)",
                        "UPDATE remarks SET date=?, description=? WHERE pk=?",
                        {date_.timeIntervalSince1970(), description_});
}

// ---- Weight ---------------------------------------------------------------------------------

namespace {

// Shared by weights and temperatures, whose tables are both read through the columns pk, date,
// unit_type and value.
template <typename Record>
Record valueRecordFromRow(const ResultSet& rs) {
    Record record;
    record.setPrimaryKey(rs.longForColumn("pk"));
    record.setDate(foundation::Date(rs.doubleForColumn("date")));
    record.setUnit_type(rs.longForColumn("unit_type"));
    record.setValue(rs.doubleForColumn("value"));
    return record;
}

} // namespace

std::optional<Weight> Weight::weightWithId(std::int64_t pk) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery("SELECT * FROM weights WHERE pk=?", {pk});
    if (!rs.next()) return std::nullopt;
    return valueRecordFromRow<Weight>(rs);
}

std::vector<Weight> Weight::allWeights() {
    std::vector<Weight> weights;
    if (!db_) return weights;
    ResultSet rs = db_->executeQuery("SELECT * FROM weights ORDER BY date");
    while (rs.next()) weights.push_back(valueRecordFromRow<Weight>(rs));
    return weights;
}

bool Weight::save() {
    return saveValueRow(db_, *this, "INSERT INTO weights (date, unit_type, value) values (?, ?, ?)",
                        "UPDATE weights SET date=?, unit_type=?, value=? WHERE pk=?",
                        {date_.timeIntervalSince1970(), unitType_, value_});
}

std::string Weight::description() const {
    return formatted("Weight {date: %s, %f}", debugDateText(date_), value_);
}

// ---- Temperature ----------------------------------------------------------------------------

std::optional<Temperature> Temperature::temperatureWithId(std::int64_t pk) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery("SELECT * FROM temperatures WHERE pk=?", {pk});
    if (!rs.next()) return std::nullopt;
    return valueRecordFromRow<Temperature>(rs);
}

bool Temperature::save() {
    return saveValueRow(db_, *this, "INSERT INTO temperatures (date, unit_type, value) values (?, ?, ?)",
                        "UPDATE temperatures SET date=?, unit_type=?, value=? WHERE pk=?",
                        {date_.timeIntervalSince1970(), unitType_, value_});
}

std::string Temperature::description() const {
    return formatted("Temperature {date: %s, %f}", debugDateText(date_), value_);
}
