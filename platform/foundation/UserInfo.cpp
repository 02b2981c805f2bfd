/*
 * Keeps a JSON value behind a shared pointer to const, so copying an info copies only the pointer.
 * Reads that find nothing return a reference to one static null, and a write builds a new value
 * and swaps the pointer.
 */
#include "platform/foundation/UserInfo.h"

#include <nlohmann/json.hpp>

namespace foundation {

namespace {
const nlohmann::json& none() {
    static const nlohmann::json null;
    return null;
}
} // namespace

UserInfo::UserInfo(nlohmann::json value) {
    if (!value.is_null()) value_ = std::make_shared<const nlohmann::json>(std::move(value));
}

UserInfo UserInfo::object() {
    // Every error starts with one; they can all share it since nobody changes it in place.
    static const auto empty = std::make_shared<const nlohmann::json>(nlohmann::json::object());
    UserInfo info;
    info.value_ = empty;
    return info;
}

const nlohmann::json& UserInfo::json() const { return value_ ? *value_ : none(); }

const nlohmann::json& UserInfo::operator[](const std::string& key) const {
    const nlohmann::json& value = json();
    if (!value.is_object()) return none();
    const auto found = value.find(key);
    return found != value.end() ? *found : none();
}

void UserInfo::set(const std::string& key, nlohmann::json value) {
    // Copies the whole value first, since other infos, or the shared empty object, may point at
    // the old one.
    auto changed = std::make_shared<nlohmann::json>(json());
    (*changed)[key] = std::move(value);
    value_ = std::move(changed);
}

} // namespace foundation
