#pragma once
// A home of the test's own: HOME and the XDG folders in a fresh folder, and a session bus that
// is none. Every test program runs in one (its main makes it), and so does everything the tests
// start: the program, its page processes, a bus of the test's own and the keyring and settings
// daemons that bus starts. The developer's keyring, recent files, caches and bus are never used.

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

class ScratchHome {
public:
    // The variables it sets, the bus's last.
    static constexpr const char* kFolders[] = {"HOME",           "XDG_DATA_HOME",  "XDG_CONFIG_HOME",
                                               "XDG_CACHE_HOME", "XDG_STATE_HOME", "XDG_RUNTIME_DIR"};
    static constexpr const char* kBus = "DBUS_SESSION_BUS_ADDRESS";
    // Names the home of a test program's own (see ownedByATestProgram).
    static constexpr const char* kMarker = "MENOLIA_TEST_HOME";

    // In a fresh folder of the temporary folder, removed at the end.
    ScratchHome();
    // In `folder` (made when missing), left in place at the end.
    explicit ScratchHome(const std::filesystem::path& folder);
    // The environment as it was before, the folder removed when it made it.
    ~ScratchHome();
    ScratchHome(const ScratchHome&) = delete;
    ScratchHome& operator=(const ScratchHome&) = delete;

    // Whether every folder was made and the environment names them.
    bool ok() const { return ok_; }
    const std::filesystem::path& path() const { return path_; }

    // Whether this process was started by a test program inside its scratch home, with what the
    // test chose (a bus of its own, say): that stays as it is.
    static bool ownedByATestProgram();

private:
    void enter(const std::filesystem::path& folder);

    std::filesystem::path path_;
    bool remove_ = false;
    bool ok_ = false;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The environment this program was started with, taken at the first call (the test main calls
// it before it makes the scratch home): what a test checks the suite never reaches.
const std::map<std::string, std::string>& startingEnvironment();

// What in `environment` (a process's variables) would reach the developer's own home, folders
// or bus, one line each; "" when nothing would. A folder variable that is missing counts: the
// libraries then fall back to the account's home.
std::string reachesTheDeveloper(const std::map<std::string, std::string>& environment);

// The variables of a running process, from /proc/<pid>/environ (empty when it is gone).
std::map<std::string, std::string> environmentOf(int pid);

} // namespace testsupport
