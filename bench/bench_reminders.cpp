// Rescheduling every reminder kind after a change of the cycle, over 20 years of data.
//
//   build/bench/bench_reminders

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "bench/BenchSupport.h"
#include "fertility/MNTtcUpdater.h"
#include "model/DateFunctions.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/RegisteredDefaults.h"
#include "model/SettingKeys.h"
#include "model/TTCMethods.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/notifications/Center.h"
#include "reminders/MNNotificationService.h"

namespace {

namespace ni = notification_info;
using foundation::Date;

// One store for the whole run: 20 years of cycles of 26 to 33 days with their ends, a
// recorded ovulation every twelfth cycle and a TTC result for every cycle; TTC mode on with
// every method switched on, and one reminder of every kind (51 notifications charged).
struct Setup {
    testsupport::TempFolder folder;
    int cycles = 0;

    Setup() {
        using namespace foundation;
        bench::openReadyStore(folder.path());
        // As the host does: every change of the pending requests is kept in the data folder.
        notifications::Center::shared().setFile(folder.path() / "notifications.json");
        cycles = bench::addTwentyYearsOfCycles();

        auto& defaults = UserDefaults::standard();
        defaults.setBool(TTCModeKey, true);
        for (const TTCMethod& method : TTCMethods::defaultMethods().all()) defaults.setBool(method.key, true);

        auto& service = MNNotificationService::sharedService();
        auto time = ni::dateValue(*DateFromHourMinuteSecond(7, 30, 0));
        for (const char* key : {"Period", "Fertility", "Ovulation"}) {
            for (int days : {0, 1}) {
                NotificationInfo info = service.defaultNotificationInfoForForPFOWithKey(key, days);
                info[ni::Enabled] = true;
                schedule(info);
            }
        }
        for (const char* key : {"Daily", "Weekly", "Monthly", "EveryXDays"}) {
            NotificationInfo info = service.defaultNotificationInfoForCustomWithKey(key);
            info[ni::Enabled] = true;
            info[ni::Message] = key;
            schedule(info);
        }
        for (const TTCMethod& method : TTCMethods::defaultMethods().all()) {
            NotificationInfo info = service.defaultNotificationInfoForTTCMethodWithID(method.id);
            info[ni::Enabled] = true;
            if (method.alert_type == 2) {
                info[ni::Date] = ni::dateValue(testsupport::LocalDate(2018, 4, 20, 10, 0, 0));
            } else if (method.alert_type == 1) {
                info[ni::EndDay] = 10;
            }
            schedule(info);
        }
        for (NotificationInfo info : {service.defaultNotificationInfoForFertilityMedicine(),
                                      service.defaultNotificationInfoForPregnancyTest(),
                                      service.defaultNotificationInfoForIntimacy()}) {
            info[ni::Enabled] = true;
            schedule(info);
        }
        service.start();
    }

    static void schedule(const NotificationInfo& info) {
        if (MNNotificationService::sharedService().scheduleNotificationWithInfo(info) != MNScheduleAccepted) {
            std::fprintf(stderr, "reminder refused: %s\n", info.dump().c_str());
            std::abort();
        }
    }
};

Setup& setup() {
    static auto* s = new Setup();
    return *s;
}

// What a new period start sets off: the period lists are read again, the delegates report the
// current and the next cycle changed, and the TTC updater reports new ovulation results.
void BM_RescheduleAfterCycleChange(benchmark::State& state) {
    Setup& s = setup();
    auto& center = foundation::NotificationCenter::defaultCenter();
    for (auto _ : state) {
        Period::clearCache();
        center.post(MNCurrentCycleChangedNotification);
        center.post(MNNextCycleChangedNotification);
        center.post(MNOvulationsChangedNotification);
        foundation::RunLoop::main().runUntilIdle(); // the write of the burst
        benchmark::DoNotOptimize(notifications::Center::shared().pending().size());
    }
    state.counters["cycles"] = s.cycles;
    state.counters["pending"] = static_cast<double>(notifications::Center::shared().pending().size());
    state.counters["charged"] = MNNotification::notificationsTotalCount();
}
BENCHMARK(BM_RescheduleAfterCycleChange)->Unit(benchmark::kMillisecond);

// The adjustments of each return to the front: expired windows and every-x-days series.
void BM_OnResumeAdjustments(benchmark::State& state) {
    setup();
    auto& service = MNNotificationService::sharedService();
    for (auto _ : state) {
        service.stop();
        Period::clearCache();
        service.start();
        foundation::RunLoop::main().runUntilIdle();
    }
}
BENCHMARK(BM_OnResumeAdjustments)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
