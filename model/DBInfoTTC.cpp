// The "settings" part of the data document that the TTC script module receives.

#include "model/DBInfo.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "platform/foundation/UserDefaults.h"

// Builds one flat JSON object from the stored rows' values, then lays the user defaults over it,
// so a default replaces a row with the same key.
nlohmann::json DBInfo::allDataForTTCJS() {
    nlohmann::json settings = nlohmann::json::object();
    for (const DBInfo& row : allData()) {
        nlohmann::json entry = row.dataToTTCJS();
        // The entry is not const: an object without "value" gains a null one here, and the setting
        // goes out as null.
        settings[row.key()] = entry["value"];
    }
    const nlohmann::json ttc = allTTCDataForTTCJS();
    for (auto it = ttc.begin(); it != ttc.end(); ++it) settings[it.key()] = it.value();
    return settings;
}

nlohmann::json DBInfo::allTTCDataForTTCJS() {
    auto& defaults = foundation::UserDefaults::standard();
    nlohmann::json settings = nlohmann::json::object();
    auto addIfPresent = [&](const std::string& key) {
        if (key.empty()) return;
        nlohmann::json value = defaults.objectForKey(key);
        // A null left in would overwrite the row's value in the merge.
        if (!value.is_null()) settings[key] = value;
    };
    for (const TTCMethod& method : TTCMethods::defaultMethods().all()) addIfPresent(method.key);
    addIfPresent("TTCCDTimelineKey");
    addIfPresent(TTCPredictUsingLutealKey);
    // Set without the null check, so this key is present in every result.
    settings[TTCModeKey] = defaults.integerForKey(TTCModeKey);
    return settings;
}
