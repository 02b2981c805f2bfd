#include "model/Period.h"

#include <utility>

void Period::clearCache() {
    starts_.reset();
    ends_.reset();
    endDays_.clear();
    startsAndPregnancies_.reset();
}

void Period::resetClassState() {
    db_.reset();
    delegate_.reset();
    clearCache();
}

bool Period::hasData() {
    if (!db_) return false;
    ResultSet rs = db_->executeQuery("SELECT * FROM periods LIMIT 1");
    return rs.next();
}

void Period::setYyyymmdd(DayKey key) {
    if (!hasChangedYYYYMMDD_) {
        oldYYYYMMDD_ = yyyymmdd_ != 0 ? yyyymmdd_ : key;
        hasChangedYYYYMMDD_ = true;
    }
    yyyymmdd_ = key;
}

void Period::updateWithRS(const ResultSet& rs) {
    primaryKey_ = rs.longForColumn("pk");
    type_ = rs.intForColumn("type");
    setYyyymmdd(rs.longForColumn("yyyymmdd"));
    changeStatus_ = 1;
}

bool Period::migrateDatesToMMDDYYYY() {
    if (!db_) return false;
    if (!db_->tableExists("periods")) return true;
    std::vector<std::pair<std::int64_t, double>> dated;
    {
        ResultSet rs = db_->executeQuery("SELECT * FROM periods");
        while (rs.next()) {
            double date = rs.doubleForColumn("date");
            // A row that already holds a day key keeps it: running the step again (say, after
            // an unreadable version row) must not move days recorded in another time zone.
            if (date > 0 && rs.longForColumn("yyyymmdd") == 0) dated.emplace_back(rs.longForColumn("pk"), date);
        }
        if (rs.failed()) return false;
    }
    for (const auto& [pk, date] : dated) {
        DayKey key = DayKeyFromDate(foundation::Date(date));
        if (!db_->executeUpdate("UPDATE periods SET yyyymmdd=? WHERE pk=?", {key, pk})) return false;
    }
    return true;
}
