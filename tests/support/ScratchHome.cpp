/*
 * Points the process's home, XDG and session bus variables at a private folder for as long as an
 * object lives, then puts the old values back. The functions after it check that an environment,
 * such as one read from a running process, does not lead back to the folders or bus the suite was
 * started with. They compare against a snapshot taken at the first call of startingEnvironment, so
 * that call has to come before the first ScratchHome changes anything.
 */
#include "tests/support/ScratchHome.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

extern char** environ;

namespace testsupport {
namespace fs = std::filesystem;

namespace {

// Where each folder goes below the home: the usual places, so that a tool that reads HOME
// alone finds the same folders as one that reads the XDG variables.
const std::pair<const char*, const char*> kLayout[] = {{"HOME", ""},
                                                       {"XDG_DATA_HOME", ".local/share"},
                                                       {"XDG_CONFIG_HOME", ".config"},
                                                       {"XDG_CACHE_HOME", ".cache"},
                                                       {"XDG_STATE_HOME", ".local/state"},
                                                       {"XDG_RUNTIME_DIR", "runtime"}};

// A session bus address with no transport of that name: a connection fails at once, and no
// library goes looking for the bus in the runtime folder or starts one.
constexpr const char* kNoBus = "disabled:";

// Compares whole path components, so "/home/anna" is not within "/home/ann", while a folder is
// within itself. It works on the text alone: ".." is folded, symbolic links are not followed.
bool within(const fs::path& path, const fs::path& folder) {
    if (path.empty() || folder.empty()) return false;
    const fs::path a = path.lexically_normal(), b = folder.lexically_normal();
    auto [end, _] = std::mismatch(b.begin(), b.end(), a.begin(), a.end());
    if (end == b.end()) return true;
    // "/home/ann/" against "/home/ann": the trailing empty part.
    return std::next(end) == b.end() && end->empty();
}

} // namespace

ScratchHome::ScratchHome() {
    std::string pattern = (fs::temp_directory_path() / "menolia-home-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then names the new folder. On failure it
    // returns before any variable is changed.
    if (!mkdtemp(pattern.data())) return;
    // Only a folder made here is deleted at the end; one given by the caller stays.
    remove_ = true;
    enter(pattern);
}

ScratchHome::ScratchHome(const fs::path& folder) { enter(folder); }

void ScratchHome::enter(const fs::path& folder) {
    path_ = folder;
    std::error_code ec;
    fs::create_directories(folder, ec);
    // Asks for the result instead of trusting create_directories, which also returns false when
    // the folder was already there.
    bool made = fs::is_directory(folder, ec);
    for (const auto& [name, below] : kLayout) {
        const fs::path each = *below ? folder / below : folder;
        fs::create_directories(each, ec);
        made = made && fs::is_directory(each, ec);
    }
    // The runtime folder must be the user's alone, or the libraries refuse it.
    fs::permissions(folder / "runtime", fs::perms::owner_all, ec);
    made = made && !ec;
    // Keeps the old value before overwriting it, with nullopt for a variable that was not set, so
    // that the destructor can tell unset from empty.
    auto set = [&](const char* name, const std::string& value) {
        const char* old = std::getenv(name);
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name, value.c_str(), 1);
    };
    // HOME takes the folder itself, because joining an empty part would leave a trailing slash.
    // The variables are switched even if a folder could not be made; ok_ carries that news.
    for (const auto& [name, below] : kLayout) set(name, (*below ? folder / below : folder).string());
    set(kBus, kNoBus);
    set(kMarker, folder.string());
    ok_ = made;
}

ScratchHome::~ScratchHome() {
    // Undone in reverse, so a name saved twice would end with its oldest value.
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
        else unsetenv(it->first.c_str());
    }
    std::error_code ec;
    if (remove_) fs::remove_all(path_, ec);
}

bool ScratchHome::ownedByATestProgram() {
    const char* marker = std::getenv(kMarker);
    std::error_code ec;
    // The marker is inherited by child processes and can outlive its folder, so the folder must
    // still exist.
    return marker && *marker && fs::is_directory(marker, ec);
}

const std::map<std::string, std::string>& startingEnvironment() {
    static const std::map<std::string, std::string> started = [] {
        std::map<std::string, std::string> taken;
        for (char** each = environ; each && *each; ++each) {
            const std::string entry = *each;
            const auto equals = entry.find('=');
            // Splits at the first equals sign, so "A=b=c" gives "b=c" for A; an entry without one
            // is skipped.
            if (equals != std::string::npos) taken.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        }
        return taken;
    }();
    return started;
}

// Gives one line per finding, and an empty string when nothing was found. A variable that is
// missing counts as a finding, since programs then fall back to a default place.
std::string reachesTheDeveloper(const std::map<std::string, std::string>& environment) {
    const auto& started = startingEnvironment();
    // The developer's folders: those the suite was started with, and the account's home.
    std::vector<std::pair<std::string, fs::path>> theirs;
    for (const char* name : ScratchHome::kFolders)
        if (auto it = started.find(name); it != started.end() && !it->second.empty()) theirs.emplace_back(name, it->second);
    // Taken from the account database, so the real home is known even if the suite was started
    // with another HOME.
    if (const passwd* account = getpwuid(getuid()); account && account->pw_dir) theirs.emplace_back("the account's home", account->pw_dir);
    theirs.emplace_back("the account's runtime folder", "/run/user/" + std::to_string(getuid()));
    // A folder a test program made for itself is not the developer's, wherever the temporary
    // folder is.
    const char* ours = std::getenv(ScratchHome::kMarker);
    std::string found;
    for (const char* name : ScratchHome::kFolders) {
        const auto it = environment.find(name);
        if (it == environment.end() || it->second.empty()) {
            found += std::string(name) + " is not set\n";
            continue;
        }
        // Checked first, as the temporary folder may itself lie inside one of the developer's
        // folders.
        if (ours && *ours && within(it->second, ours)) continue;
        for (const auto& [whose, folder] : theirs)
            if (within(it->second, folder)) {
                found += std::string(name) + "=" + it->second + " is in " + whose + " (" + folder.string() + ")\n";
                break;
            }
    }
    const auto bus = environment.find(ScratchHome::kBus);
    if (bus == environment.end() || bus->second.empty()) {
        found += std::string(ScratchHome::kBus) + " is not set: the bus in the runtime folder, or one started, is used\n";
    } else if (auto was = started.find(ScratchHome::kBus); was != started.end() && was->second == bus->second) {
        found += std::string(ScratchHome::kBus) + "=" + bus->second + " is the developer's bus\n";
    } else {
        // A bus address is text such as "unix:path=/run/user/1000/bus", so the folder is searched
        // for inside it. The added slash keeps "/run/user/100" from matching there.
        for (const auto& [whose, folder] : theirs)
            if (bus->second.find(folder.string() + "/") != std::string::npos &&
                !(ours && *ours && bus->second.find(std::string(ours) + "/") != std::string::npos)) {
                found += std::string(ScratchHome::kBus) + "=" + bus->second + " is a bus in " + whose + "\n";
                break;
            }
    }
    return found;
}

std::map<std::string, std::string> environmentOf(int pid) {
    // Linux shows here the variables the process was started with, not its later setenv calls. If
    // the file cannot be read the map is empty, which reachesTheDeveloper reports as variables not
    // set.
    std::ifstream in("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
    const std::string all((std::istreambuf_iterator<char>(in)), {});
    std::map<std::string, std::string> variables;
    for (size_t from = 0; from < all.size();) {
        size_t end = all.find('\0', from);
        // Entries end in a NUL byte; a last one without it runs to the end of the data.
        if (end == std::string::npos) end = all.size();
        const std::string entry = all.substr(from, end - from);
        const auto equals = entry.find('=');
        if (equals != std::string::npos) variables.emplace(entry.substr(0, equals), entry.substr(equals + 1));
        from = end + 1;
    }
    return variables;
}

} // namespace testsupport
