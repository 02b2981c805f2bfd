#include "partner/GContactsDatabaseSwitch.h"

#include <nlohmann/json.hpp>

#include "model/DBInfo.h"
#include "model/MNDataStore.h"
#include "model/Period.h"
#include "model/SettingKeys.h"
#include "model/UIFunctions.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/UserDefaults.h"

namespace {

bool openCurrentFile() {
    MNDataStore& store = MNDataStore::defaultStore();
    if (!store.useAccount(0, false) || !store.migrateDB()) return false;
    store.updateData();
    return true;
}

} // namespace

bool GContactsSwitchDatabase(const std::function<void()>& changeFlags) {
    auto& d = foundation::UserDefaults::standard();
    auto stored = [&](const char* key) { return d.hasStoredValue(key) ? d.objectForKey(key) : nlohmann::json(); };
    const nlohmann::json sync = stored(SyncOptionKey), pushPull = stored(CompanionPushPullKey);

    // The settings travel in the file that is left: without them they would be lost with it.
    if (!DBInfo::saveAll()) {
        ShowAlert(foundation::Localized("Error"), foundation::Localized("The database could not be switched."));
        return false;
    }
    Period::clearCache();
    changeFlags();
    d.synchronize();
    if (openCurrentFile()) return true;

    // The previous file, as it was: the flags that name it, then the launch's three steps.
    d.setObject(SyncOptionKey, sync);
    d.setObject(CompanionPushPullKey, pushPull);
    d.synchronize();
    Period::clearCache();
    openCurrentFile();
    ShowAlert(foundation::Localized("Error"), foundation::Localized("The database could not be switched."));
    return false;
}
