#pragma once
#include <string>

// The fitness-tracker import. So far only its four import switches; the fitness-tracker issue
// adds the authorisation and the reads around them.
class MNFitbitService {
public:
    static constexpr const char* EnabledExerciseImportKey = "enabledFitbitExerciseImport";
    static constexpr const char* EnabledNutritionImportKey = "enabledFitbitNutritionImport";
    static constexpr const char* EnabledSleepImportKey = "enabledFitbitSleepImport";
    // Also governs the distance.
    static constexpr const char* EnabledStepImportKey = "enabledFitbitStepImport";

    static MNFitbitService& sharedService();

    // The switches (user defaults; absent reads off).
    bool enabledExerciseImport() const;
    bool enabledNutritionImport() const;
    bool enabledSleepImport() const;
    bool enabledStepImport() const;

    // Life cycle (MNFitbitServiceLife.cpp): a second start without stop does nothing.
    void start();
    void stop();
    bool started() const { return started_; }
    // The return of the tracker's authorisation page through "tovanimenoliafitbit".
    void resumeAuthorization(const std::string& url);

    MNFitbitService(const MNFitbitService&) = delete;
    MNFitbitService& operator=(const MNFitbitService&) = delete;

private:
    MNFitbitService() = default;
    bool started_ = false;
};
