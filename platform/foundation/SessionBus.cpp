#include "platform/foundation/SessionBus.h"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace foundation {

namespace {

bool given(const char* name) {
    const char* value = std::getenv(name);
    return value && *value;
}

// Where the desktop's service manager puts the session's bus.
bool runtimeBus() {
    if (!given("XDG_RUNTIME_DIR")) return false;
    std::error_code ec;
    return std::filesystem::is_socket(std::filesystem::path(std::getenv("XDG_RUNTIME_DIR")) / "bus", ec);
}

bool launcherOnPath() {
    const std::string path = given("PATH") ? std::getenv("PATH") : "/usr/local/bin:/usr/bin:/bin";
    for (size_t from = 0; from <= path.size();) {
        size_t end = path.find(':', from);
        if (end == std::string::npos) end = path.size();
        const std::string folder = end > from ? path.substr(from, end - from) : ".";
        if (access((folder + "/dbus-launch").c_str(), X_OK) == 0) return true;
        from = end + 1;
    }
    return false;
}

} // namespace

void settleMissingSessionBus() {
    if (given("DBUS_SESSION_BUS_ADDRESS") || runtimeBus() || launcherOnPath()) return;
    // No transport of this name: a connection to it fails without a try.
    setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

} // namespace foundation
