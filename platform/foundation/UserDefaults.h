#pragma once
#include <filesystem>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/foundation/Date.h"
#include "platform/foundation/Mutex.h"

namespace foundation {

// Typed settings under literal keys. Registered defaults answer only where nothing is stored
// and are never written; stored values are saved atomically as JSON by synchronize().
// Thread-safe.
class UserDefaults {
public:
    static UserDefaults& standard();

    void registerDefaults(const nlohmann::json& dictionary);

    // The stored value, else the registered one; null when neither exists.
    nlohmann::json objectForKey(const std::string& key) const;
    bool hasStoredValue(const std::string& key) const;

    long integerForKey(const std::string& key) const;   // 0 when absent or not a number
    double doubleForKey(const std::string& key) const;  // 0 when absent
    float floatForKey(const std::string& key) const;
    bool boolForKey(const std::string& key) const;      // false when absent
    std::string stringForKey(const std::string& key) const; // "" when absent or not a text
    std::optional<std::string> optionalStringForKey(const std::string& key) const;
    OptionalDate dateForKey(const std::string& key) const;
    nlohmann::json arrayForKey(const std::string& key) const; // null when absent or not a list

    void setObject(const std::string& key, const nlohmann::json& value); // null removes
    void setInteger(const std::string& key, long value);
    void setDouble(const std::string& key, double value);
    void setFloat(const std::string& key, float value);
    void setBool(const std::string& key, bool value);
    void setString(const std::string& key, const std::string& value);
    void setDate(const std::string& key, Date value);
    void removeObjectForKey(const std::string& key);

    nlohmann::json storedValues() const;

    // Where synchronize() writes; loading reads the stored values from that file.
    void setFile(const std::filesystem::path& file);
    std::filesystem::path file() const;
    // Writes the stored values unless the file already holds exactly them.
    bool synchronize();
    // Tests: forgets stored and registered values and the file.
    void reset();

private:
    UserDefaults() = default;
    mutable Mutex mutex_;
    nlohmann::json stored_ GUARDED_BY(mutex_) = nlohmann::json::object();
    nlohmann::json registered_ GUARDED_BY(mutex_) = nlohmann::json::object();
    std::filesystem::path file_ GUARDED_BY(mutex_);
    // Orders the writes, so an older snapshot never lands over a newer one.
    Mutex writeMutex_;
    // The text the file is known to hold (read or last written); empty when unknown.
    std::string onDisk_ GUARDED_BY(mutex_);
};

} // namespace foundation
