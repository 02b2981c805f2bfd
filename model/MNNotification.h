#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "model/Database.h"

// The reminder kinds: the integer under "type" in a reminder info, in column type and in the
// user info of every scheduled notification.
enum MNNotificationType : std::int64_t {
    MNNotificationTypePFO = 0,               // period, fertility or ovulation alert
    MNNotificationTypeCustom = 1,
    MNNotificationTypeTTCMethod = 2,
    MNNotificationTypePregnancyTest = 3,
    MNNotificationTypeFertilityMedicine = 4,
    MNNotificationTypeIntimacy = 5,
};

// One reminder record of table notifications.
class MNNotification {
public:
    MNNotification() = default;

    // ---- Class state ----
    // The open main database, kept for every reminder query; the previous one is let go.
    static void useDatabase(DatabaseHandle db) { db_ = std::move(db); }
    static const DatabaseHandle& database() { return db_; }
    static void resetClassState() { db_.reset(); }

    // ---- Queries (a missing key or name is looked up as the empty text) ----
    static std::vector<MNNotification> notificationsWithType(std::int64_t type);
    static std::vector<MNNotification> notificationsWithType(std::int64_t type, const std::string& key);
    static std::optional<MNNotification> notificationWithType(std::int64_t type, const std::string& key);
    static std::optional<MNNotification> notificationWithType(std::int64_t type, const std::string& key,
                                                              std::int64_t startDay);
    static std::optional<MNNotification> notificationWithType(std::int64_t type, const std::string& key,
                                                              const std::string& name);
    static std::optional<MNNotification> notificationWithPrimaryKey(std::int64_t primaryKey);
    static bool hasEnabledNotificationsWithType(std::int64_t type);
    static bool hasEnabledNotificationsWithType(std::int64_t type, const std::string& key);
    // The charges of all reminders together; 0 for an empty table.
    static std::int32_t notificationsTotalCount();
    [[nodiscard]] static bool removeAll();

    // ---- Record ----
    void updateWithResultSet(const ResultSet& rs);
    // Inserts (taking the new row id) or updates; false when the write failed.
    [[nodiscard]] bool save();
    // Deletes the row; on success the primary key becomes -1.
    [[nodiscard]] bool remove();

    std::int64_t primaryKey() const { return primaryKey_; }
    bool isPersisted() const { return primaryKey_ != -1; }
    std::int64_t type() const { return type_; }
    void setType(std::int64_t v) { type_ = v; }
    std::int64_t hhmmss() const { return hhmmss_; }
    void setHhmmss(std::int64_t v) { hhmmss_ = v; }
    std::int64_t yyyymmdd() const { return yyyymmdd_; }
    void setYyyymmdd(std::int64_t v) { yyyymmdd_ = v; }
    std::int64_t startDay() const { return startDay_; }
    void setStartDay(std::int64_t v) { startDay_ = v; }
    std::int64_t endDay() const { return endDay_; }
    void setEndDay(std::int64_t v) { endDay_ = v; }
    std::int64_t count() const { return count_; }
    void setCount(std::int64_t v) { count_ = v; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool v) { enabled_ = v; }
    // None stands for a column that was never written (NULL).
    const std::optional<std::string>& key() const { return key_; }
    void setKey(std::optional<std::string> v) { key_ = std::move(v); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> v) { name_ = std::move(v); }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> v) { message_ = std::move(v); }

private:
    static std::vector<MNNotification> listFromQuery(const std::string& sql, const SqlArgs& args);
    static std::optional<MNNotification> firstFromQuery(const std::string& sql, const SqlArgs& args);

    static inline DatabaseHandle db_;

    std::int64_t primaryKey_ = -1;
    std::int64_t type_ = 0;
    std::int64_t hhmmss_ = 0;
    std::int64_t yyyymmdd_ = 0;
    std::int64_t startDay_ = 0;
    std::int64_t endDay_ = 0;
    std::int64_t count_ = 0;
    bool enabled_ = false;
    std::optional<std::string> key_;
    std::optional<std::string> name_;
    std::optional<std::string> message_;
};
