#include "platform/foundation/Folders.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <random>
#include <vector>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/TestSeams.h"

namespace foundation {
namespace fs = std::filesystem;
namespace {

struct FolderState {
    Mutex mutex;
    fs::path data GUARDED_BY(mutex), documents GUARDED_BY(mutex), temporary GUARDED_BY(mutex),
        resources GUARDED_BY(mutex);
};

FolderState& state() {
    static FolderState s;
    return s;
}

fs::path read(fs::path FolderState::*member) {
    auto& s = state();
    MutexLock lock(s.mutex);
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
    for (const char* inner : {"documents", "tmp"}) {
        const fs::path folder = dataDir / inner;
        createPrivateFolders(folder);
        // Made by an earlier version under the umask: nobody else has business in there.
        struct stat st{};
        if (::stat(folder.c_str(), &st) == 0 && (st.st_mode & 077) != 0) ::chmod(folder.c_str(), st.st_mode & 0700);
    }
    auto& s = state();
    MutexLock lock(s.mutex);
    s.data = dataDir;
    s.documents = dataDir / "documents";
    s.temporary = dataDir / "tmp";
}

void Folders::setResources(const fs::path& dir) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.resources = dir;
}

void Folders::setDocuments(const fs::path& dir) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.documents = dir;
}

void Folders::setTemporary(const fs::path& dir) {
    auto& s = state();
    MutexLock lock(s.mutex);
    s.temporary = dir;
}

fs::path Folders::defaultResources() {
    if (const char* env = std::getenv("MENOLIA_RESOURCES"); env && *env) return env;
    // Beside the program in the build, under the prefix it is installed to, else in the build
    // folder a test or benchmark program's folder lies in. No build path is compiled in: a program
    // finds its resources from where it is.
    std::error_code ec;
    const auto exe = fs::read_symlink("/proc/self/exe", ec);
    if (!exe.empty()) {
        const fs::path folder = exe.parent_path();
        for (const fs::path& candidate : {folder / "resources", folder.parent_path() / "share" / "menolia" / "resources",
                                          folder.parent_path() / "resources",
                                          folder.parent_path().parent_path() / "resources"})
            if (fs::is_regular_file(candidate / "AppSettings.plist", ec)) return candidate;
    }
    return exe.empty() ? fs::path("resources") : exe.parent_path() / "resources";
}

fs::path Folders::defaultDataFolder() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return fs::path(xdg) / "menolia";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : ".") / ".local" / "share" / "menolia";
}

bool createPrivateFolders(const fs::path& folder) {
    std::error_code ec;
    if (folder.empty() || fs::is_directory(folder, ec)) return !folder.empty();
    // The missing folders, outermost first.
    std::vector<fs::path> missing;
    for (fs::path p = folder; !p.empty() && !fs::exists(p, ec); p = p.parent_path()) {
        missing.push_back(p);
        if (p == p.parent_path()) break;
    }
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // mkdir takes the umask off the mode; a umask never adds bits, so 0700 is at most that.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return fs::is_directory(folder, ec);
}

namespace {
std::atomic<WriteCall> writeCall{nullptr};
} // namespace

void setWriteCallForTesting(WriteCall call) {
    writeCall = call;
    testseams::note("Folders::setWriteCallForTesting", call != nullptr);
}

bool writeAllToFile(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const WriteCall call = writeCall.load();
        const long n = call ? call(fd, p, size) : static_cast<long>(::write(fd, p, size));
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        p += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool namesAnInterruptedWrite(std::string_view fileName) {
    const auto at = fileName.rfind(".tmp-");
    if (at == std::string_view::npos || at == 0) return false;
    const std::string_view digits = fileName.substr(at + 5);
    return !digits.empty() && digits.size() <= 20 && digits.find_first_not_of("0123456789") == std::string_view::npos;
}

bool writeFileAtomically(const fs::path& path, const std::string& contents) {
    static foundation::Mutex counterMutex;
    static std::mt19937_64 rng GUARDED_BY(counterMutex){std::random_device{}()};
    unsigned long long suffix;
    {
        foundation::MutexLock lock(counterMutex);
        suffix = rng();
    }
    std::error_code ec;
    if (path.has_parent_path()) createPrivateFolders(path.parent_path());
    fs::path tmp = path;
    tmp += ".tmp-" + std::to_string(suffix);
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    int cause = 0;
    auto step = [&cause](bool done) {
        if (!done && !cause) cause = errno;
        return done;
    };
    bool ok = step(writeAllToFile(fd, contents.data(), contents.size()));
    ok = ok && step(::fsync(fd) == 0);
    ok = step(::close(fd) == 0) && ok;
    if (ok) ok = step(::rename(tmp.c_str(), path.c_str()) == 0);
    if (!ok) {
        fs::remove(tmp, ec);
        errno = cause;
    }
    return ok;
}

bool copyFileDurably(const fs::path& from, const fs::path& to) {
    int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return false;
    int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (out < 0) {
        const int cause = errno;
        ::close(in);
        errno = cause;
        return false;
    }
    std::vector<char> buffer(1 << 16);
    // The first failure is the one to tell; closing and unlinking may change errno.
    int cause = 0;
    auto step = [&cause](bool done) {
        if (!done && !cause) cause = errno;
        return done;
    };
    bool ok = true;
    for (;;) {
        ssize_t got = ::read(in, buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            ok = step(got == 0);
            break;
        }
        if (!(ok = step(writeAllToFile(out, buffer.data(), static_cast<std::size_t>(got))))) break;
    }
    ok = step(::fsync(out) == 0) && ok;
    ok = step(::close(out) == 0) && ok;
    ::close(in);
    if (!ok) {
        ::unlink(to.c_str());
        errno = cause;
    }
    return ok;
}

// Read straight into a string of the file's size: through a stream the text was copied three
// times over buffers that grow by doubling, each a fresh piece of heap at the launch.
std::optional<std::string> readFile(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat st{};
    std::string text;
    // Files that do not know their size (those of /proc) are read until their end all the same.
    text.resize(::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1
                                                                                : 4096);
    size_t filled = 0;
    for (;;) {
        if (filled == text.size()) text.resize(text.size() * 2);
        const ssize_t n = ::read(fd, text.data() + filled, text.size() - filled);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) break;
        filled += static_cast<size_t>(n);
    }
    ::close(fd);
    text.resize(filled);
    return text;
}

fs::path freeAsideName(const fs::path& file, const std::string& suffix, const std::function<bool(const fs::path&)>& taken) {
    for (int n = 1; n <= 1000; ++n) {
        fs::path name = file.string() + suffix + (n == 1 ? std::string() : "-" + std::to_string(n));
        std::error_code ec;
        if (taken ? !taken(name) : !(fs::exists(name, ec) || ec)) return name;
    }
    return {};
}

fs::path keepFileAside(const fs::path& file, const std::string& suffix) {
    for (int attempt = 0; attempt < 1000; ++attempt) {
        const fs::path name = freeAsideName(file, suffix);
        if (name.empty()) return {};
        if (::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) return name;
        if (errno == EEXIST) continue; // appeared in between: the next free name
        if (errno != EINVAL && errno != ENOSYS) return {};
        // A file system that cannot refuse to replace: the name was free when looked at.
        std::error_code ec;
        fs::rename(file, name, ec);
        return ec ? fs::path() : name;
    }
    return {};
}

} // namespace foundation
