#pragma once
#include <memory>

class Period;
class MNNote2;

// The link with the platform's health store: export of period starts and day-note signs, and
// the imports. Here is what the change delegates call; the export itself, the imports and the
// switch screen join this class with the health-store stand-in.
class MNHealthKitIntegrationService {
public:
    static constexpr const char* EnabledIntegrationKey = "enabledHealthKitIntegration";

    // The one service of the process (or the stand-in a test put in its place).
    static MNHealthKitIntegrationService& sharedService();
    // Tests: puts a stand-in (a recording double) in place of the shared service; none restores it.
    static void setSharedServiceForTesting(std::shared_ptr<MNHealthKitIntegrationService> service);

    virtual ~MNHealthKitIntegrationService() = default;

    // The integration switch (user default, absent reads off): export, and import of the signs.
    bool enabledIntegration() const;

    // Exports the change of a period event or a day note; nothing while the integration is off.
    virtual void shareMenstruation(const Period& period);
    virtual void shareNote(const MNNote2& note);

    // ---- Import switches (user defaults, absent reads off) ----
    static constexpr const char* EnabledExerciseImportKey = "enabledHealthKitExerciseImport";
    static constexpr const char* EnabledNutritionImportKey = "enabledHealthKitNutritionImport";
    static constexpr const char* EnabledSleepImportKey = "enabledHealthKitSleepImport";
    static constexpr const char* EnabledStepsImportKey = "enabledHealthKitStepsImport";
    bool enabledExerciseImport() const;
    bool enabledNutritionImport() const;
    bool enabledSleepImport() const;
    bool enabledStepsImport() const;

    // Life cycle (MNHealthKitIntegrationServiceLife.cpp): a second start without stop does
    // nothing; nothing starts unless the integration or one of the imports is enabled.
    virtual void start();
    virtual void stop();
    bool started() const { return started_; }

protected:
    MNHealthKitIntegrationService() = default;

private:
    bool started_ = false;
};
