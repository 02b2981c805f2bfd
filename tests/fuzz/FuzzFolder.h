#pragma once
// A data folder of its own for a fuzzing run, removed at exit; in memory (/dev/shm) where the
// machine has it, since every input may write a database.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/foundation/Folders.h"

namespace fuzzsupport {

inline const std::filesystem::path& dataFolder() {
    // Left to live until exit: the exit handler removes it.
    static const std::filesystem::path* folder = [] {
        std::error_code ec;
        std::filesystem::path base = "/dev/shm";
        if (const char* tmp = std::getenv("TMPDIR")) base = tmp;
        else if (!std::filesystem::is_directory(base, ec)) base = std::filesystem::temp_directory_path();
        std::string pattern = (base / "menolia-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        auto* made = new std::filesystem::path(pattern);
        foundation::Folders::setDataFolder(*made);
        std::filesystem::create_directories(*made / "tmp", ec);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(*folder, ignored);
        });
        return made;
    }();
    return *folder;
}

} // namespace fuzzsupport
