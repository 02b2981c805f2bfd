/*
 * Reads the partner's record from JSON one field at a time, checking each type first so that a bad
 * value costs only its own field, and derives the display texts from the stored values.
 */
#include "online/MNCompanionInfo.h"

#include "online/MNUserInfo.h"

MNCompanionInfo MNCompanionInfo::initWithDictionary(const nlohmann::json& dictionary) {
    MNCompanionInfo info;
    const auto& email = mnjson::member(dictionary, "email");
    if (email.is_string()) info.email = email.get<std::string>();
    const auto& name = mnjson::member(dictionary, "companion_name");
    if (name.is_string()) info.name = name.get<std::string>();
    if (const auto status = mnjson::integer(mnjson::member(dictionary, "status"))) info.status = *status;
    const auto& types = mnjson::member(dictionary, "shared_data_types");
    if (types.is_string()) info.sharedDataTypes = mnjson::splitCommas(types.get<std::string>());
    return info;
}

std::string MNCompanionInfo::displayName() const { return name.empty() ? email : name; }

std::map<std::string, bool> MNCompanionInfo::enabledSharedDataTypes() const {
    std::map<std::string, bool> enabled;
    // A type listed twice ends up as one entry.
    for (const auto& type : sharedDataTypes) enabled[type] = true;
    return enabled;
}

std::string MNCompanionInfo::sharedDataTypesDescription() const {
    std::string text;
    // The separator goes in front of a name once there is text before it: "Period" and "Weight"
    // give "Period, Weight".
    for (const auto& type : sharedDataTypes) text += (text.empty() ? "" : ", ") + type;
    return text;
}
