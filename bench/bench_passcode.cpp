// One passcode check at the stored iteration count: the keypad waits for it on the main loop,
// so it has to stay well under half a second.

#include <benchmark/benchmark.h>

#include "platform/foundation/Folders.h"
#include "shell/PasscodeStore.h"
#include "tests/support/TestEnvironment.h"

namespace {

void BM_PasscodeCheckAtTheStoredCount(benchmark::State& state) {
    testsupport::TempFolder folder;
    foundation::Folders::setDataFolder(folder.path());
    PasscodeStore::setIterations(PasscodeStore::kDefaultIterations);
    if (!PasscodeStore::store({1, 2, 3, 4})) {
        state.SkipWithError("the passcode could not be stored");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(PasscodeStore::matches({1, 2, 3, 4}));
}
BENCHMARK(BM_PasscodeCheckAtTheStoredCount)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

BENCHMARK_MAIN();
