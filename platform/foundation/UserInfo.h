#pragma once
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace foundation {

// The details an error or a notification carries: a JSON value, null when there are none. The
// value sits behind a pointer and is never changed in place, so copies are cheap and independent,
// and headers holding one need only the JSON declarations. Building or reading one needs
// <nlohmann/json.hpp>.
class UserInfo {
public:
    UserInfo() = default; // empty: reads as null
    explicit UserInfo(nlohmann::json value);
    static UserInfo object(); // {}

    // The whole value; null when empty.
    const nlohmann::json& json() const;
    // The value under `key`; null when it is absent or the info is not an object.
    const nlohmann::json& operator[](const std::string& key) const;
    // Sets `key` as the JSON value's operator[] does: an empty info becomes an object.
    void set(const std::string& key, nlohmann::json value);

private:
    std::shared_ptr<const nlohmann::json> value_;
};

} // namespace foundation
