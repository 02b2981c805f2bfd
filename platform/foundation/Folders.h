#pragma once
#include <filesystem>
#include <optional>
#include <string>

namespace foundation {

// The application's folders, set by the host (tests use their own temporary ones).
// documents: the user's database and files; temporary: scratch; resources: shipped data;
// data: the host's data folder holding the others, the defaults file and the keychain stand-in.
class Folders {
public:
    static std::filesystem::path data();
    static std::filesystem::path documents();
    static std::filesystem::path temporary();
    static std::filesystem::path resources();

    // Sets data to `dataDir` with documents/ and tmp/ inside it, creating them.
    static void setDataFolder(const std::filesystem::path& dataDir);
    static void setResources(const std::filesystem::path& resourceDir);
    static void setDocuments(const std::filesystem::path& dir);
    static void setTemporary(const std::filesystem::path& dir);
    // $MENOLIA_RESOURCES, else the build's resource folder, else resources/ beside the program.
    static std::filesystem::path defaultResources();
    // $XDG_DATA_HOME/menolia, else ~/.local/share/menolia.
    static std::filesystem::path defaultDataFolder();
};

// Writes `contents` to a temporary file beside `path` and renames it into place.
bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents);
std::optional<std::string> readFile(const std::filesystem::path& path);

} // namespace foundation
