/*
 * Answers questions about folders, system version, locale and network through the platform layer,
 * and keeps two answers in memory: the identifier of this installation and the table of workout
 * names. Both come from files read on first use. Each is guarded by a mutex local to its function,
 * held while the file is read, so callers on several threads share one result. The parsing helpers
 * accept imperfect text by skipping lines or by reporting that it does not fit.
 */
#include "model/Environment.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <map>
#include <vector>

#include "model/SettingKeys.h"
#include "model/UUIDString.h"
#include "platform/device/Device.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Locale.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/UserDefaults.h"

namespace {

constexpr const char* kVendorIdentifierFile = "vendor-identifier";
constexpr const char* kWorkoutNamesResource = "hk_workout_types_to_names.csv";

// Checks the 8-4-4-4-12 shape only: 36 characters, dashes at 8, 13, 18 and 23, hexadecimal digits
// of either case elsewhere. Surrounding white space fails, so callers trim first.
bool isUUIDText(const std::string& text) {
    if (text.size() != 36) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text[i] != '-' : !std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
    }
    return true;
}

std::string trimmed(const std::string& text) {
    size_t start = 0, end = text.size();
    while (start < end && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    while (end > start && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    return text.substr(start, end - start);
}

// Reads lines of the form number,name and drops whatever follows a second comma: "7,Name,x" maps 7
// to "Name". The name keeps its spaces, and a later line with the same number replaces the earlier
// one.
std::map<long, std::string> parseWorkoutNames(const std::string& contents) {
    std::map<long, std::string> table;
    size_t start = 0;
    // With start equal to the size, one last empty line is read and skipped for its missing comma;
    // start then passes the size and the loop ends.
    while (start <= contents.size()) {
        size_t end = contents.find('\n', start);
        if (end == std::string::npos) end = contents.size();
        std::string line = contents.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t comma = line.find(',');
        if (comma == std::string::npos) continue; // blank or malformed line
        const std::string number = trimmed(line.substr(0, comma));
        char* rest = nullptr;
        const long type = std::strtol(number.c_str(), &rest, 10);
        // An empty number would otherwise count as type 0, since strtol stops at once on the
        // terminator. Text such as "12a" leaves a rest and is skipped, as a heading line would be.
        if (number.empty() || *rest != '\0') continue;
        const size_t next = line.find(',', comma + 1);
        table[type] = line.substr(comma + 1, next == std::string::npos ? std::string::npos
                                                                       : next - comma - 1);
    }
    return table;
}

} // namespace

std::string DocumentsDirectoryPath() {
    return foundation::Folders::documents().string();
}

std::string ResourceDirectoryPath() {
    return foundation::Folders::resources().string();
}

bool IsSystemVersion5OrLater() { return true; }
// Rounding down first makes 994.0 the lowest version that passes: 993.9 becomes 993 and fails.
bool IsSystemVersion7OrLater() { return std::floor(device::Device::current().foundationVersion()) > 993; }
bool IsSystemVersion8OrLater() { return true; }
bool IsSystemVersion9OrLater() { return true; }

bool IsEnglishLocale() {
    const std::string identifier = foundation::Locale::currentIdentifier();
    return foundation::Locale::displayName(identifier, identifier).find("English") !=
           std::string::npos;
}

std::string PreferredLanguage() {
    const std::vector<std::string> languages = foundation::Locale::preferredLanguages();
    return languages.empty() ? "en" : languages.front();
}

bool IsInternetReachable() {
    return foundation::Reachability::internetStatus() != foundation::Reachability::Status::NotReachable;
}

std::string DeviceVendorIdentifier() {
    static foundation::Mutex mutex;
    static std::filesystem::path cachedFolder GUARDED_BY(mutex);
    static std::string cached GUARDED_BY(mutex);

    // Held until the return, so two first callers cannot each make a different UUID.
    foundation::MutexLock lock(mutex);
    const std::filesystem::path folder = foundation::Folders::data();
    // The cached value counts only for the folder it was read from; when the data folder changes,
    // the file there is consulted.
    if (!cached.empty() && folder == cachedFolder) return cached;

    const std::filesystem::path file = folder / kVendorIdentifierFile;
    std::string identifier;
    if (auto stored = foundation::readFile(file)) identifier = trimmed(*stored);
    // A missing, empty or damaged file ends up here alike and is overwritten with a new
    // identifier.
    if (!isUUIDText(identifier)) {
        identifier = stringWithNewUUID();
        // Kept in memory even if the file cannot be written, so it stays the same for this run.
        foundation::writeFileAtomically(file, identifier + "\n");
    }
    cachedFolder = folder;
    cached = identifier;
    return identifier;
}

std::string HealthKitWorkoutTypeName(long workoutType) {
    static foundation::Mutex mutex;
    static std::map<long, std::string> table GUARDED_BY(mutex);
    static bool loaded GUARDED_BY(mutex) = false;

    foundation::MutexLock lock(mutex);
    // Once the file has been read it is not read again, even if none of its lines could be parsed.
    if (!loaded) {
        // A missing resource leaves the table empty; the next call tries again.
        if (auto contents = foundation::readFile(foundation::Folders::resources() / kWorkoutNamesResource)) {
            table = parseWorkoutNames(*contents);
            loaded = true;
        }
    }
    const auto found = table.find(workoutType);
    return found == table.end() ? "Unknown" : found->second;
}
