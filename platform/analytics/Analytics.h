#pragma once
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Mutex.h"

namespace analytics {

// The outside services the application reports to: two usage-analytics clients, the
// remote-configuration client (in-app defaults only), the crash-report client and the rating
// prompt. The headless platform sends nothing anywhere: each records the calls it got, in
// order, as short texts ("startSession KEY", "logEvent add_period_start", ...) for tests.
class Recorder {
public:
    std::vector<std::string> calls() const;
    void clearCalls();

protected:
    void record(std::string call);

private:
    mutable foundation::Mutex mutex_;
    std::vector<std::string> calls_ GUARDED_BY(mutex_);
};

class AnalyticsClient : public Recorder {
public:
    // The first client (configured at launch, carries the remote configuration) and the second
    // (sessions with an API key and secret).
    static AnalyticsClient& first();
    static AnalyticsClient& second();

    void configure();
    void startSession(const std::string& apiKey, const std::string& secret,
                      const nlohmann::json& launchOptions = nlohmann::json::object());
    void endSession();
    void logEvent(const std::string& name);
    // An event with parameters, recorded as "logEvent NAME {json}".
    void logEvent(const std::string& name, const nlohmann::json& parameters);

    bool isConfigured() const;
    bool inSession() const;
    std::vector<std::string> events() const;
    void reset();

private:
    mutable foundation::Mutex mutex_;
    bool configured_ GUARDED_BY(mutex_) = false;
    bool inSession_ GUARDED_BY(mutex_) = false;
    std::vector<std::string> events_ GUARDED_BY(mutex_);
};

class RemoteConfig : public Recorder {
public:
    static RemoteConfig& shared();

    void setDeveloperModeEnabled(bool on);
    bool developerModeEnabled() const;
    // The values in force, since the client never fetches.
    void setDefaults(const nlohmann::json& defaults);
    // The value of a key; "" when it has none.
    std::string stringForKey(const std::string& key) const;
    void reset();

private:
    mutable foundation::Mutex mutex_;
    bool developerMode_ GUARDED_BY(mutex_) = false;
    nlohmann::json defaults_ GUARDED_BY(mutex_) = nlohmann::json::object();
};

class CrashReporter : public Recorder {
public:
    static CrashReporter& shared();

    void configure(const std::string& betaIdentifier, const std::string& liveIdentifier);
    void start();
    bool isStarted() const;
    void reset();

private:
    mutable foundation::Mutex mutex_;
    bool started_ GUARDED_BY(mutex_) = false;
};

class RatingPrompt : public Recorder {
public:
    static RatingPrompt& shared();

    void appLaunched(bool canPromptForRating);
    void appEnteredForeground(bool canPromptForRating);
    void reset();
};

} // namespace analytics
