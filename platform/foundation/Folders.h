#pragma once
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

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

    // Sets data to `dataDir` with documents/ and tmp/ inside it, creating them. The folders
    // hold the user's records: whatever they create is the owner's alone (0700), and documents/
    // and tmp/ are made so when they were not.
    static void setDataFolder(const std::filesystem::path& dataDir);
    static void setResources(const std::filesystem::path& resourceDir);
    static void setDocuments(const std::filesystem::path& dir);
    static void setTemporary(const std::filesystem::path& dir);
    // $MENOLIA_RESOURCES, else the build's resource folder, else resources/ beside the program.
    static std::filesystem::path defaultResources();
    // $XDG_DATA_HOME/menolia, else ~/.local/share/menolia.
    static std::filesystem::path defaultDataFolder();
};

// Creates `folder` and any missing parent, each new one readable by its owner only (0700),
// whatever the process's umask. True when the folder is there afterwards.
bool createPrivateFolders(const std::filesystem::path& folder);

// Writes `contents` to a temporary file beside `path` and renames it into place. The file is
// the owner's alone (0600); missing folders are made as createPrivateFolders() does. On failure
// errno tells why (ENOSPC: the device is full).
bool writeFileAtomically(const std::filesystem::path& path, const std::string& contents);
// Whether a file's name is that of writeFileAtomically()'s temporary file, "<file>.tmp-<digits>",
// which only a write cut short (a kill) leaves behind.
bool namesAnInterruptedWrite(std::string_view fileName);
// Copies `from` to `to`, which must not exist yet, as a file of the owner's alone (0600), and
// flushes it to the disk. A failed copy leaves no file at `to`; errno tells why.
bool copyFileDurably(const std::filesystem::path& from, const std::filesystem::path& to);
// Writes all `size` bytes to the open file `fd`, going on after interrupted and short writes.
// False with errno set when a write fails.
bool writeAllToFile(int fd, const void* data, std::size_t size);

// Tests: a stand-in for write(2) under writeAllToFile(), to run the device out of space, say;
// nullptr puts write(2) back.
using WriteCall = long (*)(int fd, const void* data, std::size_t size);
void setWriteCallForTesting(WriteCall call);
std::optional<std::string> readFile(const std::filesystem::path& path);

// A damaged file is kept beside itself for whoever can mend it, and a later one must never
// replace it: the first of "<file><suffix>", "<file><suffix>-2", "-3", ... that `taken` does not
// claim (by default: that does not exist). Empty when none is free.
std::filesystem::path freeAsideName(const std::filesystem::path& file, const std::string& suffix,
                                    const std::function<bool(const std::filesystem::path&)>& taken = {});
// Moves `file` to freeAsideName(file, suffix) without replacing anything there. Answers the new
// path, or empty when the file stays where it was.
std::filesystem::path keepFileAside(const std::filesystem::path& file, const std::string& suffix);

} // namespace foundation
