/*
 * Reads and writes the rows of table notifications through the one database handle kept as class
 * state. Lookups run their SQL through listFromQuery or firstFromQuery, which fill records with
 * updateWithResultSet; changed records go back through save and remove. A primary key of -1 marks
 * a record without a row, and it alone decides whether save inserts or updates. Without a handle,
 * lists are empty, single lookups none, the total 0 and writes false.
 */
#include "model/MNNotification.h"

std::vector<MNNotification> MNNotification::listFromQuery(const std::string& sql, const SqlArgs& args) {
    std::vector<MNNotification> list;
    if (!db_) return list;
    ResultSet rs = db_->executeQuery(sql, args);
    while (rs.next()) {
        MNNotification n;
        n.updateWithResultSet(rs);
        list.push_back(std::move(n));
    }
    return list;
}

// Takes the first row the database returns. The queries passed in have no ORDER BY, so when
// several rows match, which one comes first is not fixed.
std::optional<MNNotification> MNNotification::firstFromQuery(const std::string& sql, const SqlArgs& args) {
    if (!db_) return std::nullopt;
    ResultSet rs = db_->executeQuery(sql, args);
    if (!rs.next()) return std::nullopt;
    MNNotification n;
    n.updateWithResultSet(rs);
    return n;
}

std::vector<MNNotification> MNNotification::notificationsWithType(std::int64_t type) {
    return listFromQuery("SELECT * FROM notifications WHERE type=?", {type});
}

std::vector<MNNotification> MNNotification::notificationsWithType(std::int64_t type, const std::string& key) {
    // In SQL, NULL equals nothing, so an empty key finds rows stored with empty text but not rows
    // whose key is NULL.
    return listFromQuery("SELECT * FROM notifications WHERE type=? AND key=?", {type, key});
}

std::optional<MNNotification> MNNotification::notificationWithType(std::int64_t type, const std::string& key) {
    return firstFromQuery("SELECT * FROM notifications WHERE type=? AND key=?", {type, key});
}

std::optional<MNNotification> MNNotification::notificationWithType(std::int64_t type, const std::string& key,
                                                                   std::int64_t startDay) {
    return firstFromQuery("SELECT * FROM notifications WHERE type=? AND key=? AND start_day=?",
                          {type, key, startDay});
}

std::optional<MNNotification> MNNotification::notificationWithType(std::int64_t type, const std::string& key,
                                                                   const std::string& name) {
    return firstFromQuery("SELECT * FROM notifications WHERE type=? AND key=? AND name=?", {type, key, name});
}

std::optional<MNNotification> MNNotification::notificationWithPrimaryKey(std::int64_t primaryKey) {
    return firstFromQuery("SELECT * FROM notifications WHERE pk=?", {primaryKey});
}

bool MNNotification::hasEnabledNotificationsWithType(std::int64_t type) {
    if (!db_) return false;
    ResultSet rs = db_->executeQuery("SELECT * FROM notifications WHERE type=? AND enabled=1 LIMIT 1", {type});
    return rs.next();
}

bool MNNotification::hasEnabledNotificationsWithType(std::int64_t type, const std::string& key) {
    if (!db_) return false;
    ResultSet rs = db_->executeQuery("SELECT * FROM notifications WHERE type=? AND key=? AND enabled=1 LIMIT 1",
                                     {type, key});
    return rs.next();
}

std::int32_t MNNotification::notificationsTotalCount() {
    if (!db_) return 0;
    ResultSet rs = db_->executeQuery("SELECT sum(count) FROM notifications");
    // SUM over no rows still gives one row, holding NULL, hence the second test. Disabled
    // reminders count too: an enabled row with 2 and a disabled one with 3 give 5.
    if (!rs.next() || rs.columnIndexIsNull(0)) return 0;
    return static_cast<std::int32_t>(rs.longForColumnIndex(0));
}

// Records already in memory keep their old keys, so saving one afterwards matches no row and
// returns false.
bool MNNotification::removeAll() {
    if (!db_) return false;
    return db_->executeUpdate("DELETE from notifications");
}

void MNNotification::updateWithResultSet(const ResultSet& rs) {
    primaryKey_ = rs.longForColumn("pk");
    type_ = rs.longForColumn("type");
    hhmmss_ = rs.longForColumn("hhmmss");
    yyyymmdd_ = rs.longForColumn("yyyymmdd");
    startDay_ = rs.longForColumn("start_day");
    endDay_ = rs.longForColumn("end_day");
    count_ = rs.longForColumn("count");
    enabled_ = rs.boolForColumn("enabled");
    key_ = rs.optionalStringForColumn("key");
    name_ = rs.optionalStringForColumn("name");
    message_ = rs.optionalStringForColumn("message");
}

bool MNNotification::save() {
    if (!db_) return false;
    // Absent texts are stored as empty text, so a NULL column read as none is no longer NULL after
    // a save.
    const std::string key = key_.value_or("");
    const std::string name = name_.value_or("");
    const std::string message = message_.value_or("");
    if (primaryKey_ == -1) {
        if (!db_->executeUpdate("INSERT INTO notifications (type, yyyymmdd, hhmmss, start_day, end_day, enabled, key, "
                                "name, message, count) values (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                                {type_, yyyymmdd_, hhmmss_, startDay_, endDay_, enabled_, key, name, message, count_})) {
            return false;
        }
        // Read straight after the insert, since another insert on the same connection would
        // replace the id.
        primaryKey_ = db_->lastInsertRowId();
        return true;
    }
    // An UPDATE that matches no row still succeeds as a statement, so the result rests on the
    // count of changed rows.
    if (!db_->executeUpdate("UPDATE notifications SET type=?, yyyymmdd=?, hhmmss=?, start_day=?, end_day=?, enabled=?, "
                            "key=?, name=?, message=?, count=? WHERE pk=?",
                            {type_, yyyymmdd_, hhmmss_, startDay_, endDay_, enabled_, key, name, message, count_,
                             primaryKey_})) {
        return false;
    }
    // A row that was deleted meanwhile is not there to update.
    return db_->changes() == 1;
}

bool MNNotification::remove() {
    if (!db_) return false;
    // Unlike save, this does not check the row count: deleting a row that is already gone
    // succeeds.
    if (!db_->executeUpdate("DELETE from notifications WHERE pk=?", {primaryKey_})) return false;
    // The other fields stay, so a later save inserts the record again under a new key.
    primaryKey_ = -1;
    return true;
}
