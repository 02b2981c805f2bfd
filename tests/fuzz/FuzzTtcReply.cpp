// The TTC module's answer to its ovulation calls: any text read and stored by the updater into
// an opened store whose ovulation rows are emptied before each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "fertility/MNTtcUpdater.h"
#include "model/MNDataStore.h"
#include "model/MNOvulation.h"
#include "model/RegisteredDefaults.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/fuzz/FuzzFolder.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    using namespace foundation;
    setenv("TZ", "America/New_York", 1);
    const std::filesystem::path& folder = fuzzsupport::dataFolder();
    Folders::setResources(Folders::defaultResources());
    UserDefaults::standard().setFile(folder / "defaults.json");
    RegisterDefaultSettings();
    if (!MNDataStore::defaultStore().useAccount(0, false) || !MNDataStore::defaultStore().migrateDB()) std::abort();
    MNDataStore::defaultStore().updateData();
    RunLoop::main().runUntilIdle();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Each input starts from an empty table; one that could not be emptied tries nothing.
    if (!MNOvulation::removeAll()) return -1;
    MNTtcUpdater updater;
    updater.updateOvulationsWithTTCJSResult(std::string(reinterpret_cast<const char*>(data), size));
    foundation::RunLoop::main().runUntilIdle();
    return 0;
}
