/*
 * Names a reported row, carries it through JSON and removes it from the store on request. remove()
 * first lets isRemovable() limit the table, then has stillOnThatDay() compare the stored day with
 * the reported one. Only then is the row loaded into its record class, whose own remove() does the
 * deletion.
 */
#include "model/UncarriedRecord.h"

#include <cstdio>

#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "platform/foundation/MainThread.h"

using nlohmann::json;

std::string UncarriedRecord::writtenKey(DayKey key) {
    // 20231232 is taken apart as 2023, 202312 % 100 = 12 and 32, giving "2023-12-32"; nothing
    // checks that the day exists.
    char written[40];
    std::snprintf(written, sizeof written, "%04lld-%02lld-%02lld", static_cast<long long>(key / 10000),
                  static_cast<long long>(key / 100 % 100), static_cast<long long>(key % 100));
    return written;
}

std::string UncarriedRecord::kindName() const {
    if (table == "ptnotes2") return "day note";
    if (table == "ovulations") return "TTC ovulation result";
    if (table != "periods") return "record";
    switch (type) {
    case Period::PeriodStart: return "period start";
    case Period::PeriodEnd: return "period end";
    case Period::Pregnancy: return "pregnancy";
    case Period::Ovulation: return "ovulation";
    default: return "period record";
    }
}

bool UncarriedRecord::isRemovable() const {
    // Row 0 is the default of a record that names no row.
    return row > 0 && (table == "periods" || table == "ptnotes2" || table == "ovulations");
}

json UncarriedRecord::toJSON() const {
    return {{"table", table}, {"row", row}, {"type", type}, {"day", day}, {"written", written}};
}

std::optional<UncarriedRecord> UncarriedRecord::fromJSON(const json& json) {
    if (!json.is_object()) return std::nullopt;
    UncarriedRecord record;
    // A member that is missing or of another type reads as empty text, or as 0 below, where a
    // plain get() would throw.
    const auto text = [&](const char* key) {
        const auto it = json.find(key);
        return it != json.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    const auto number = [&](const char* key) -> std::int64_t {
        const auto it = json.find(key);
        return it != json.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
    };
    record.table = text("table");
    record.row = number("row");
    record.type = static_cast<int>(number("type"));
    record.day = number("day");
    record.written = text("written");
    // The written day is the one member a record must have; without a table it still loads, but
    // isRemovable() refuses it.
    if (record.written.empty()) return std::nullopt;
    return record;
}

namespace {

// The row's day column still holds what was reported: a row moved or replaced since is not
// the one the person was asked about.
bool stillOnThatDay(const DatabaseHandle& db, const UncarriedRecord& record, const char* column) {
    if (!db) return false;
    // Table and column names cannot be bound as parameters, so they are pasted in. The callers
    // pass fixed column names, and isRemovable() has already limited the table to three.
    ResultSet rs = db->executeQuery(std::string("SELECT ") + column + " FROM " + record.table + " WHERE pk=?",
                                    {record.row});
    if (!rs.next()) return false;
    if (rs.columnIndexIsText(0)) return std::string(rs.textForColumnIndex(0)) == record.written;
    // A day of 0 stands for a text that was no number, so it must not match a numeric column.
    return record.day != 0 && rs.longForColumnIndex(0) == record.day;
}

} // namespace

bool UncarriedRecord::remove() const {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!isRemovable()) return false;
    if (table == "periods") {
        const DatabaseHandle& db = Period::database();
        if (!stillOnThatDay(db, *this, "yyyymmdd")) return false;
        ResultSet rs = db->executeQuery("SELECT * FROM periods WHERE pk=?", {row});
        if (!rs.next()) return false;
        Period event;
        event.updateWithRS(rs);
        // The query is closed before the removal, so that it is no longer reading the row when
        // that row is deleted.
        rs.close();
        return event.remove();
    }
    if (table == "ptnotes2") {
        if (!stillOnThatDay(MNNote2::database(), *this, "yyyymmdd")) return false;
        std::optional<MNNote2> note = MNNote2::noteWithPrimaryKey(row);
        return note && note->remove();
    }
    // isRemovable() let three tables through and two have returned above, so this row is in
    // "ovulations".
    const DatabaseHandle& db = MNOvulation::database();
    if (!stillOnThatDay(db, *this, "cycle")) return false;
    ResultSet rs = db->executeQuery("SELECT * FROM ovulations WHERE pk=?", {row});
    if (!rs.next()) return false;
    MNOvulation result;
    result.updateWithRS(rs);
    rs.close();
    return result.remove();
}
