#pragma once
#include <cstdint>
#include <string>

#include "platform/foundation/Mutex.h"

namespace device {

// What the system tells of the device it runs on. Every value can be set (tests, and hosts
// that know better); reset() goes back to what this machine reports. Thread-safe.
class Device {
public:
    static Device& current();

    // The version number of the platform's foundation library; above 993 on every system the
    // application supports.
    double foundationVersion() const;
    void setFoundationVersion(double version);
    std::string systemName() const;
    void setSystemName(std::string name);
    std::string systemVersion() const;
    void setSystemVersion(std::string version);
    // The hardware model identifier (this machine's architecture unless set).
    std::string modelIdentifier() const;
    void setModelIdentifier(std::string identifier);
    // The readable name of the model identifier.
    std::string modelName() const;
    // The name the user gave the device (the host name unless set).
    std::string name() const;
    void setName(std::string name);

    // The readable name of a hardware model identifier; the identifier itself when unknown.
    static std::string modelNameForIdentifier(const std::string& identifier);

    void reset();

private:
    Device();
    mutable foundation::Mutex mutex_;
    double foundationVersion_ GUARDED_BY(mutex_);
    std::string systemName_ GUARDED_BY(mutex_);
    std::string systemVersion_ GUARDED_BY(mutex_);
    std::string modelIdentifier_ GUARDED_BY(mutex_);
    std::string name_ GUARDED_BY(mutex_);
};

// The application's own information (what its bundle states).
class ApplicationInfo {
public:
    static ApplicationInfo& main();

    std::string bundleIdentifier() const;
    void setBundleIdentifier(std::string identifier);
    // The backup service version this application speaks.
    std::int64_t backupServiceVersion() const;
    void setBackupServiceVersion(std::int64_t version);
    // The community service version this application speaks (its "MNServiceVersion" entry).
    std::int64_t serviceVersion() const;
    void setServiceVersion(std::int64_t version);
    // The partner-service version this application speaks (its "MNDataShareServiceVersion").
    std::int64_t dataShareServiceVersion() const;
    void setDataShareServiceVersion(std::int64_t version);
    // The version people see ("CFBundleShortVersionString"): the project's version.
    std::string shortVersion() const;
    void setShortVersion(std::string version);

    void reset();

private:
    ApplicationInfo();
    mutable foundation::Mutex mutex_;
    std::string bundleIdentifier_ GUARDED_BY(mutex_);
    std::int64_t backupServiceVersion_ GUARDED_BY(mutex_);
    std::int64_t serviceVersion_ GUARDED_BY(mutex_);
    std::int64_t dataShareServiceVersion_ GUARDED_BY(mutex_);
    std::string shortVersion_ GUARDED_BY(mutex_);
};

} // namespace device
