/*
 * Stands in for the outside reporting services by keeping their state in memory and writing each
 * call down as a short text. The setters change their own fields under the class's mutex, release
 * it, and then call record, which takes the separate mutex of Recorder. The two locks are
 * therefore not held together. The reset methods bring an instance back to its initial state,
 * which matters because the shared instances live until the process ends.
 */
#include "platform/analytics/Analytics.h"

#include "platform/foundation/JsonText.h"

namespace analytics {

// Returns a copy made under the lock, so the caller's list does not change while other threads
// record.
std::vector<std::string> Recorder::calls() const {
    foundation::MutexLock lock(mutex_);
    return calls_;
}

void Recorder::clearCalls() {
    foundation::MutexLock lock(mutex_);
    calls_.clear();
}

void Recorder::record(std::string call) {
    foundation::MutexLock lock(mutex_);
    calls_.push_back(std::move(call));
}

AnalyticsClient& AnalyticsClient::first() {
    static AnalyticsClient client;
    return client;
}

// A separate object from first(), with its own state and its own call list.
AnalyticsClient& AnalyticsClient::second() {
    static AnalyticsClient client;
    return client;
}

void AnalyticsClient::configure() {
    {
        foundation::MutexLock lock(mutex_);
        configured_ = true;
    }
    record("configure");
}

// Only the key reaches the record; the launch options are accepted but not kept. Starting again
// within a session adds another record and leaves inSession_ true.
void AnalyticsClient::startSession(const std::string& apiKey, const std::string&, const nlohmann::json&) {
    {
        foundation::MutexLock lock(mutex_);
        inSession_ = true;
    }
    // The secret is never recorded.
    record("startSession " + apiKey);
}

void AnalyticsClient::endSession() {
    {
        foundation::MutexLock lock(mutex_);
        inSession_ = false;
    }
    record("endSession");
}

void AnalyticsClient::logEvent(const std::string& name) {
    {
        foundation::MutexLock lock(mutex_);
        events_.push_back(name);
    }
    record("logEvent " + name);
}

// The name alone goes into events_, while the parameters appear only in the recorded text. An
// event "save" is therefore listed by events() in the same way with or without parameters.
void AnalyticsClient::logEvent(const std::string& name, const nlohmann::json& parameters) {
    {
        foundation::MutexLock lock(mutex_);
        events_.push_back(name);
    }
    // A parameter may be a name restored from a file from elsewhere, not UTF-8.
    record("logEvent " + name + " " + foundation::jsonForReaders(parameters));
}

bool AnalyticsClient::isConfigured() const {
    foundation::MutexLock lock(mutex_);
    return configured_;
}

bool AnalyticsClient::inSession() const {
    foundation::MutexLock lock(mutex_);
    return inSession_;
}

std::vector<std::string> AnalyticsClient::events() const {
    foundation::MutexLock lock(mutex_);
    return events_;
}

// clearCalls alone would empty the recorded texts but leave the flags and event names behind, so
// both parts are cleared.
void AnalyticsClient::reset() {
    {
        foundation::MutexLock lock(mutex_);
        configured_ = false;
        inSession_ = false;
        events_.clear();
    }
    clearCalls();
}

RemoteConfig& RemoteConfig::shared() {
    static RemoteConfig config;
    return config;
}

void RemoteConfig::setDeveloperModeEnabled(bool on) {
    {
        foundation::MutexLock lock(mutex_);
        developerMode_ = on;
    }
    record(on ? "setDeveloperModeEnabled YES" : "setDeveloperModeEnabled NO");
}

bool RemoteConfig::developerModeEnabled() const {
    foundation::MutexLock lock(mutex_);
    return developerMode_;
}

void RemoteConfig::setDefaults(const nlohmann::json& defaults) {
    {
        foundation::MutexLock lock(mutex_);
        // Anything but an object counts as no defaults, so defaults_ stays an object. The new set
        // replaces the old one whole; keys are not merged.
        defaults_ = defaults.is_object() ? defaults : nlohmann::json::object();
    }
    record("setDefaults");
}

std::string RemoteConfig::stringForKey(const std::string& key) const {
    foundation::MutexLock lock(mutex_);
    auto it = defaults_.find(key);
    // A value of another type counts as missing: with {"limit": 5}, asking for "limit" gives "".
    return it != defaults_.end() && it->is_string() ? it->get<std::string>() : std::string();
}

void RemoteConfig::reset() {
    {
        foundation::MutexLock lock(mutex_);
        developerMode_ = false;
        defaults_ = nlohmann::json::object();
    }
    clearCalls();
}

CrashReporter& CrashReporter::shared() {
    static CrashReporter reporter;
    return reporter;
}

// Changes no state: isStarted stays false until start is called, and neither method checks that
// the other ran first.
void CrashReporter::configure(const std::string& betaIdentifier, const std::string& liveIdentifier) {
    record("configure " + betaIdentifier + " " + liveIdentifier);
}

void CrashReporter::start() {
    {
        foundation::MutexLock lock(mutex_);
        started_ = true;
    }
    record("start");
}

bool CrashReporter::isStarted() const {
    foundation::MutexLock lock(mutex_);
    return started_;
}

void CrashReporter::reset() {
    {
        foundation::MutexLock lock(mutex_);
        started_ = false;
    }
    clearCalls();
}

RatingPrompt& RatingPrompt::shared() {
    static RatingPrompt prompt;
    return prompt;
}

void RatingPrompt::appLaunched(bool can) { record(can ? "appLaunched YES" : "appLaunched NO"); }

void RatingPrompt::appEnteredForeground(bool can) {
    record(can ? "appEnteredForeground YES" : "appEnteredForeground NO");
}

// This class adds no state of its own, so emptying the recorded calls is the whole reset.
void RatingPrompt::reset() { clearCalls(); }

} // namespace analytics
