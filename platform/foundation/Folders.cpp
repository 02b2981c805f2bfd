#include "platform/foundation/Folders.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <random>
#include <sstream>

namespace foundation {
namespace fs = std::filesystem;
namespace {

struct FolderState {
    std::mutex mutex;
    fs::path data, documents, temporary, resources;
};

FolderState& state() {
    static FolderState s;
    return s;
}

fs::path read(fs::path FolderState::*member) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    return s.*member;
}

} // namespace

fs::path Folders::data() { return read(&FolderState::data); }
fs::path Folders::documents() { return read(&FolderState::documents); }
fs::path Folders::temporary() { return read(&FolderState::temporary); }

fs::path Folders::resources() {
    auto r = read(&FolderState::resources);
    return r.empty() ? defaultResources() : r;
}

void Folders::setDataFolder(const fs::path& dataDir) {
    std::error_code ec;
    fs::create_directories(dataDir / "documents", ec);
    fs::create_directories(dataDir / "tmp", ec);
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.data = dataDir;
    s.documents = dataDir / "documents";
    s.temporary = dataDir / "tmp";
}

void Folders::setResources(const fs::path& dir) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.resources = dir;
}

void Folders::setDocuments(const fs::path& dir) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.documents = dir;
}

void Folders::setTemporary(const fs::path& dir) {
    auto& s = state();
    std::lock_guard lock(s.mutex);
    s.temporary = dir;
}

fs::path Folders::defaultResources() {
    if (const char* env = std::getenv("MENOLIA_RESOURCES"); env && *env) return env;
#ifdef MENOLIA_BUILD_RESOURCE_DIR
    if (fs::exists(MENOLIA_BUILD_RESOURCE_DIR)) return MENOLIA_BUILD_RESOURCE_DIR;
#endif
    std::error_code ec;
    auto exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path("resources") : exe.parent_path() / "resources";
}

fs::path Folders::defaultDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "menolia";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "menolia";
}

bool writeFileAtomically(const fs::path& path, const std::string& contents) {
    static std::mutex counterMutex;
    static std::mt19937_64 rng{std::random_device{}()};
    unsigned long long suffix;
    {
        std::lock_guard lock(counterMutex);
        suffix = rng();
    }
    std::error_code ec;
    if (path.has_parent_path()) fs::create_directories(path.parent_path(), ec);
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(suffix);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const char* p = contents.data();
    size_t left = contents.size();
    bool ok = true;
    while (left > 0) {
        ssize_t n = ::write(fd, p, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        p += n;
        left -= static_cast<size_t>(n);
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(tmp.c_str(), path.c_str()) == 0;
    if (!ok) fs::remove(tmp, ec);
    return ok;
}

std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return out.str();
}

} // namespace foundation
