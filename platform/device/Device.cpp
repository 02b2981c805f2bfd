/*
 * Holds descriptive values about the machine and the application in two process-wide objects, each
 * guarding its fields with its own mutex. Both constructors call reset, so defaults are in place
 * before first use, and a later reset discards whatever the setters changed. Device takes its
 * model and name from the operating system and the rest from the constants below; ApplicationInfo
 * uses constants and a macro. Getters return copies, so a caller's value is unaffected by a later
 * setter.
 */
#include "platform/device/Device.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <map>

namespace device {

namespace {

constexpr double kFoundationVersion = 1900.0;
constexpr const char* kSystemName = "Menolia OS";
constexpr const char* kSystemVersion = "17.0";
constexpr const char* kBundleIdentifier = "com.menolia.app";
constexpr std::int64_t kBackupServiceVersion = 1;
constexpr std::int64_t kServiceVersion = 1;
constexpr std::int64_t kDataShareServiceVersion = 1;

std::string machine() {
    // The struct is zeroed first, and a failed uname gives "unknown", which modelNameForIdentifier
    // passes through as it is.
    utsname names{};
    if (uname(&names) != 0) return "unknown";
    return names.machine;
}

std::string hostName() {
    char buffer[256] = {};
    // One byte less than the buffer is offered, so the last byte stays zero and the text is
    // terminated even if the host name was cut short. A failed call or an empty name gives
    // "Device".
    if (gethostname(buffer, sizeof buffer - 1) != 0 || !buffer[0]) return "Device";
    return buffer;
}

} // namespace

// A function-local static is built on first call, and C++ guarantees that this happens once even
// when threads race for it.
Device& Device::current() {
    static Device device;
    return device;
}

Device::Device() { reset(); }

void Device::reset() {
    // Both system queries run before the lock is taken, so other threads do not wait on them. A
    // host name changed while the process runs shows up only after another reset.
    std::string model = machine();
    std::string host = hostName();
    foundation::MutexLock lock(mutex_);
    foundationVersion_ = kFoundationVersion;
    systemName_ = kSystemName;
    systemVersion_ = kSystemVersion;
    modelIdentifier_ = std::move(model);
    name_ = std::move(host);
}

double Device::foundationVersion() const {
    foundation::MutexLock lock(mutex_);
    return foundationVersion_;
}
void Device::setFoundationVersion(double version) {
    foundation::MutexLock lock(mutex_);
    foundationVersion_ = version;
}
std::string Device::systemName() const {
    foundation::MutexLock lock(mutex_);
    return systemName_;
}
void Device::setSystemName(std::string name) {
    foundation::MutexLock lock(mutex_);
    systemName_ = std::move(name);
}
std::string Device::systemVersion() const {
    foundation::MutexLock lock(mutex_);
    return systemVersion_;
}
void Device::setSystemVersion(std::string version) {
    foundation::MutexLock lock(mutex_);
    systemVersion_ = std::move(version);
}
std::string Device::modelIdentifier() const {
    foundation::MutexLock lock(mutex_);
    return modelIdentifier_;
}
void Device::setModelIdentifier(std::string identifier) {
    foundation::MutexLock lock(mutex_);
    modelIdentifier_ = std::move(identifier);
}
// Takes no lock itself: modelIdentifier() locks and returns a copy, and the lookup works on that.
// The name is derived on each call, so it follows setModelIdentifier without being stored.
std::string Device::modelName() const { return modelNameForIdentifier(modelIdentifier()); }
std::string Device::name() const {
    foundation::MutexLock lock(mutex_);
    return name_;
}
void Device::setName(std::string name) {
    foundation::MutexLock lock(mutex_);
    name_ = std::move(name);
}

std::string Device::modelNameForIdentifier(const std::string& identifier) {
    // Built once and only read afterwards, so the lookup needs no mutex.
    static const std::map<std::string, std::string> names = {
        {"x86_64", "64-bit PC"},
        {"i686", "32-bit PC"},
        {"i386", "32-bit PC"},
        {"aarch64", "64-bit ARM computer"},
        {"arm64", "64-bit ARM computer"},
        {"armv7l", "32-bit ARM computer"},
        {"riscv64", "64-bit RISC-V computer"},
    };
    auto it = names.find(identifier);
    // An identifier without an entry is its own name: "aarch64" gives "64-bit ARM computer", while
    // "ppc64le" comes back unchanged.
    return it == names.end() ? identifier : it->second;
}

ApplicationInfo& ApplicationInfo::main() {
    static ApplicationInfo info;
    return info;
}

ApplicationInfo::ApplicationInfo() { reset(); }

// All five fields are set under one lock, so no getter can run between two of the assignments.
void ApplicationInfo::reset() {
    foundation::MutexLock lock(mutex_);
    bundleIdentifier_ = kBundleIdentifier;
    backupServiceVersion_ = kBackupServiceVersion;
    serviceVersion_ = kServiceVersion;
    dataShareServiceVersion_ = kDataShareServiceVersion;
    // The one default not set by a constant above; the macro must be defined when this is
    // compiled.
    shortVersion_ = MENOLIA_SHORT_VERSION;
}

std::string ApplicationInfo::bundleIdentifier() const {
    foundation::MutexLock lock(mutex_);
    return bundleIdentifier_;
}
void ApplicationInfo::setBundleIdentifier(std::string identifier) {
    foundation::MutexLock lock(mutex_);
    bundleIdentifier_ = std::move(identifier);
}
std::int64_t ApplicationInfo::backupServiceVersion() const {
    foundation::MutexLock lock(mutex_);
    return backupServiceVersion_;
}
void ApplicationInfo::setBackupServiceVersion(std::int64_t version) {
    foundation::MutexLock lock(mutex_);
    backupServiceVersion_ = version;
}

std::int64_t ApplicationInfo::serviceVersion() const {
    foundation::MutexLock lock(mutex_);
    return serviceVersion_;
}
void ApplicationInfo::setServiceVersion(std::int64_t version) {
    foundation::MutexLock lock(mutex_);
    serviceVersion_ = version;
}

std::int64_t ApplicationInfo::dataShareServiceVersion() const {
    foundation::MutexLock lock(mutex_);
    return dataShareServiceVersion_;
}
void ApplicationInfo::setDataShareServiceVersion(std::int64_t version) {
    foundation::MutexLock lock(mutex_);
    dataShareServiceVersion_ = version;
}

std::string ApplicationInfo::shortVersion() const {
    foundation::MutexLock lock(mutex_);
    return shortVersion_;
}
void ApplicationInfo::setShortVersion(std::string version) {
    foundation::MutexLock lock(mutex_);
    shortVersion_ = std::move(version);
}

} // namespace device
