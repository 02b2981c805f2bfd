/*
 * Keeps the switches, dates and anchors of the health store link in user defaults, and turns the
 * whole integration or a single import on and off. Enabling is a chain: check that health data is
 * available, ask for authorisation, move to the main loop, store switches and earliest dates,
 * force a read and notify last. The whole integration also exports all records before its switches
 * go on. The four imports share one code path, driven by a table of sample types, setters and
 * notifications.
 */
#include "health/MNHealthKitIntegrationService.h"


#include "model/DateFunctions.h"
#include "platform/foundation/Clock.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/Strings.h"
#include "platform/foundation/TestSeams.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/AlertView.h"

using healthstore::SampleType;

namespace {

foundation::Mutex standInMutex;
std::shared_ptr<MNHealthKitIntegrationService> standIn GUARDED_BY(standInMutex);

foundation::UserDefaults& defaults() { return foundation::UserDefaults::standard(); }

void setBoolSynchronized(const char* key, bool on) {
    defaults().setBool(key, on);
    defaults().synchronize();
}

} // namespace

MNHealthKitIntegrationService& MNHealthKitIntegrationService::sharedService() {
    {
        foundation::MutexLock lock(standInMutex);
        if (standIn) return *standIn;
    }
    // The base constructor is protected, so an empty derived type is needed to create the
    // instance.
    struct Shared : MNHealthKitIntegrationService {};
    static Shared shared;
    return shared;
}

void MNHealthKitIntegrationService::setSharedServiceForTesting(std::shared_ptr<MNHealthKitIntegrationService> service) {
    foundation::MutexLock lock(standInMutex);
    foundation::testseams::note("MNHealthKitIntegrationService::setSharedServiceForTesting", service != nullptr);
    standIn = std::move(service);
}

// ---- Switches ----

bool MNHealthKitIntegrationService::enabledIntegration() const { return defaults().boolForKey(EnabledIntegrationKey); }
bool MNHealthKitIntegrationService::enabledExerciseImport() const { return defaults().boolForKey(EnabledExerciseImportKey); }
bool MNHealthKitIntegrationService::enabledNutritionImport() const { return defaults().boolForKey(EnabledNutritionImportKey); }
bool MNHealthKitIntegrationService::enabledSleepImport() const { return defaults().boolForKey(EnabledSleepImportKey); }
bool MNHealthKitIntegrationService::enabledStepsImport() const { return defaults().boolForKey(EnabledStepsImportKey); }
void MNHealthKitIntegrationService::setEnabledIntegration(bool on) { setBoolSynchronized(EnabledIntegrationKey, on); }
void MNHealthKitIntegrationService::setEnabledExerciseImport(bool on) { setBoolSynchronized(EnabledExerciseImportKey, on); }
void MNHealthKitIntegrationService::setEnabledNutritionImport(bool on) { setBoolSynchronized(EnabledNutritionImportKey, on); }
void MNHealthKitIntegrationService::setEnabledSleepImport(bool on) { setBoolSynchronized(EnabledSleepImportKey, on); }
void MNHealthKitIntegrationService::setEnabledStepsImport(bool on) { setBoolSynchronized(EnabledStepsImportKey, on); }

bool MNHealthKitIntegrationService::hasSavedLocallyReadDataFromHealthKit() const {
    return defaults().boolForKey(HasSavedLocallyReadDataKey);
}

void MNHealthKitIntegrationService::setHasSavedLocallyReadDataFromHealthKit(bool saved) {
    setBoolSynchronized(HasSavedLocallyReadDataKey, saved);
}

foundation::OptionalDate MNHealthKitIntegrationService::dateForKey(const char* key) const { return defaults().dateForKey(key); }

void MNHealthKitIntegrationService::setDateForKey(const char* key, foundation::OptionalDate date) {
    if (date) defaults().setDate(key, *date);
    else defaults().removeObjectForKey(key);
    defaults().synchronize();
}

std::optional<healthstore::Anchor> MNHealthKitIntegrationService::anchorForKey(const char* key) const {
    auto text = defaults().optionalStringForKey(key);
    if (!text) return std::nullopt;
    return healthstore::Anchor::fromText(*text);
}

// A missing key and a missing anchor are both empty optionals and compare equal, so clearing an
// anchor that was never stored also returns early.
void MNHealthKitIntegrationService::setAnchorForKey(const char* key, const std::optional<healthstore::Anchor>& anchor) {
    // Most passes end where they started: the file is not written again for that.
    if (defaults().optionalStringForKey(key) == (anchor ? std::optional(anchor->text()) : std::nullopt)) return;
    if (anchor) defaults().setString(key, anchor->text());
    else defaults().removeObjectForKey(key);
    defaults().synchronize();
}

// ---- Types ----

std::set<SampleType> MNHealthKitIntegrationService::dataTypesToWrite() {
    return {bbtType(),    cmQualityType(), menstruationType(), ovulationTestResultType(), sexualActivityType(),
            spottingType(), weightType()};
}

// Five types are in both sets. Menstruation and ovulation test results are only written; workouts,
// dietary energy, sleep, steps and distance are only read.
std::set<SampleType> MNHealthKitIntegrationService::dataTypesToRead() {
    return {bbtType(),         cmQualityType(),     sexualActivityType(), spottingType(),   weightType(),
            workoutType(),     dietaryEnergyType(), sleepAnalysisType(),  stepCountType(), distanceType()};
}

// ---- Switching ----

struct MNHealthKitIntegrationService::ImportKind {
    // One type for most imports; the steps import asks for distance as well, so a single switch
    // covers both.
    std::set<SampleType> readTypes;
    void (MNHealthKitIntegrationService::*setSwitch)(bool);
    void (MNHealthKitIntegrationService::*setEarliest)(foundation::OptionalDate);
    const char* notification;
};

const MNHealthKitIntegrationService::ImportKind& MNHealthKitIntegrationService::importKind(int which) {
    using S = MNHealthKitIntegrationService;
    // Built once and kept for the life of the process, which lets asynchronous callbacks hold
    // references to its entries. The order matters: the enable and disable methods pass 0 for
    // exercise, 1 for nutrition, 2 for sleep and 3 for steps, and `which` must stay in that range.
    static const ImportKind kinds[] = {
        {{workoutType()}, &S::setEnabledExerciseImport, &S::setExerciseEarliestReadDate,
         MNHealthKitExerciseImportStatusChangedNotification},
        {{dietaryEnergyType()}, &S::setEnabledNutritionImport, &S::setNutritionEarliestReadDate,
         MNHealthKitNutritionImportStatusChangedNotification},
        {{sleepAnalysisType()}, &S::setEnabledSleepImport, &S::setSleepEarliestReadDate,
         MNHealthKitSleepImportStatusChangedNotification},
        {{stepCountType(), distanceType()}, &S::setEnabledStepsImport, &S::setStepsEarliestReadDate,
         MNHealthKitStepImportStatusChangedNotification},
    };
    return kinds[which];
}

namespace {
// Counts back 93 days by the calendar: 10 April in a non-leap year gives 7 January.
foundation::Date earliestReadDateFromNow() {
    return DateByAddingDaysKeepingLocalTime(foundation::Clock::now(), -MNHealthKitIntegrationService::EarliestReadDays);
}
} // namespace

// The payload is a std::any holding a MNHealthKitIntegrationService*, so an observer must cast to
// exactly that pointer type.
void MNHealthKitIntegrationService::post(const char* name) {
    foundation::NotificationCenter::defaultCenter().post(name, nullptr, std::any(this));
}

// Stores the switches without telling anyone; callers post afterwards, so observers find all five
// in their new state.
void MNHealthKitIntegrationService::setAllSwitches(bool on) {
    setEnabledIntegration(on);
    setEnabledExerciseImport(on);
    setEnabledNutritionImport(on);
    setEnabledSleepImport(on);
    setEnabledStepsImport(on);
}

// The integration's notification goes first, then the imports in table order, whether or not a
// switch really changed.
void MNHealthKitIntegrationService::postAllNotifications() {
    post(MNHealthKitIntegrationStatusChangedNotification);
    for (int i = 0; i < 4; ++i) post(importKind(i).notification);
}

namespace {
// What the platform shows when it asks the user for access.
void describeUsage(healthstore::HealthStore& store) {
    store.setUsageDescriptions(
        foundation::Localized("Menolia reads the temperature, cervical mucus, intimacy, spotting and weight that other "
                              "apps record, and your workouts, meals, sleep and steps, into your day notes."),
        foundation::Localized("Menolia writes your period starts, temperature, cervical mucus, ovulation tests, "
                              "intimacy, spotting, flow and weight to the Health app."));
}
} // namespace

// The outcome arrives later, through the notifications and not a return value. Unavailable health
// data or a failed request turns all five switches off, including imports that had been enabled
// singly.
void MNHealthKitIntegrationService::enableIntegration() {
    if (!healthstore::HealthStore::isHealthDataAvailable()) {
        // Ends with the same switches and notifications as a failed request, but shows no alert.
        foundation::dispatchMain([this] {
            setAllSwitches(false);
            postAllNotifications();
        });
        return;
    }
    describeUsage(healthStore());
    healthStore().requestAuthorization(
        dataTypesToWrite(), dataTypesToRead(), [this](bool success, const std::optional<foundation::Error>& error) {
            // The error is captured by copy, because the reference belongs to the store's callback
            // and this block may run after it has returned.
            foundation::dispatchMain([this, success, error] {
                if (!success) {
                    // A failure may come without an error; the alert then shows the description of
                    // a default one.
                    showIntegrationErrorAlertWithError(error.value_or(foundation::Error()));
                    setAllSwitches(false);
                    postAllNotifications();
                    return;
                }
                // The request says only that it was answered, not what the user allowed.
                shareAllDataOnCompletion([this] {
                    foundation::dispatchMain([this] {
                        // Set only now, so during the export the switch still reads as it did
                        // before the request.
                        setEnabledIntegration(true);
                        // Taken once, so the four imports start from the same moment.
                        const foundation::Date earliest = earliestReadDateFromNow();
                        for (int i = 0; i < 4; ++i) {
                            const ImportKind& kind = importKind(i);
                            (this->*kind.setSwitch)(true);
                            (this->*kind.setEarliest)(earliest);
                        }
                        // Switches and earliest dates are stored by now for this pass to use. It
                        // is forced because a pass may already have run since start().
                        readDataFromHealthKitForced(true);
                        postAllNotifications();
                    });
                });
            });
        });
}

// Also switches off imports that were enabled on their own.
void MNHealthKitIntegrationService::disableIntegration() {
    setAllSwitches(false);
    postAllNotifications();
}

// The same sequence for one import, without an export: it requests no write access and leaves the
// integration's own switch alone. A failure turns off just this import.
void MNHealthKitIntegrationService::enableImport(const ImportKind& kind) {
    if (!healthstore::HealthStore::isHealthDataAvailable()) {
        // Capturing kind by reference relies on it being an entry of the static table; a temporary
        // ImportKind would dangle here.
        foundation::dispatchMain([this, &kind] {
            (this->*kind.setSwitch)(false);
            post(kind.notification);
        });
        return;
    }
    describeUsage(healthStore());
    healthStore().requestAuthorization(
        {}, kind.readTypes, [this, &kind](bool success, const std::optional<foundation::Error>& error) {
            foundation::dispatchMain([this, &kind, success, error] {
                if (!success) {
                    showIntegrationErrorAlertWithError(error.value_or(foundation::Error()));
                    (this->*kind.setSwitch)(false);
                    post(kind.notification);
                    return;
                }
                (this->*kind.setSwitch)(true);
                (this->*kind.setEarliest)(earliestReadDateFromNow());
                // Must follow the two setters above, so that the pass starts with the new switch
                // and earliest date in place.
                readDataFromHealthKitForced(true);
                post(kind.notification);
            });
        });
}

// The earliest date and the anchors stay stored; enabling again replaces the earliest date with
// one counted from that moment.
void MNHealthKitIntegrationService::disableImport(const ImportKind& kind) {
    (this->*kind.setSwitch)(false);
    post(kind.notification);
}

void MNHealthKitIntegrationService::enableExerciseImport() { enableImport(importKind(0)); }
void MNHealthKitIntegrationService::enableNutritionImport() { enableImport(importKind(1)); }
void MNHealthKitIntegrationService::enableSleepImport() { enableImport(importKind(2)); }
void MNHealthKitIntegrationService::enableStepsImport() { enableImport(importKind(3)); }
void MNHealthKitIntegrationService::disableExerciseImport() { disableImport(importKind(0)); }
void MNHealthKitIntegrationService::disableNutritionImport() { disableImport(importKind(1)); }
void MNHealthKitIntegrationService::disableSleepImport() { disableImport(importKind(2)); }
void MNHealthKitIntegrationService::disableStepsImport() { disableImport(importKind(3)); }

// The title is the same for the whole integration and for a single import; only the message
// depends on the error.
void MNHealthKitIntegrationService::showIntegrationErrorAlertWithError(const foundation::Error& error) {
    std::make_shared<ui::AlertView>(foundation::Localized("Apple Health App Integration Failed"),
                                    error.localizedDescription(), nullptr, foundation::Localized("OK"),
                                    std::vector<std::string>{})
        ->show();
}

