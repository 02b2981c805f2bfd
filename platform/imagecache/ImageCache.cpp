/*
 * Keeps image data on disk in files named by a hash of their key, and drops them by age and by
 * number. The file's modification time is the sole record of age: storing sets it, reading may
 * renew it, and both expiry and the order of removal go by it. The manager hands its calls to
 * whichever cache is attached and trims after a successful store, since storing alone does not
 * enforce the limits.
 */
#include "platform/imagecache/ImageCache.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <system_error>
#include <vector>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"

namespace imagecache {
namespace fs = std::filesystem;
namespace {

// File ages are read against the application's clock, which tests and the runner set.
double nowSeconds() { return foundation::Clock::now().timeIntervalSince1970(); }

// A file that cannot be examined counts as modified in 1970, which makes it the oldest in any
// trim.
double modifiedSeconds(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return 0;
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

// Stamps the file with the application's clock instead of the system's, so that ages stay right
// when the clock is set. A time of 12.25 gives 12 seconds and 250000000 nanoseconds.
void touch(const fs::path& file) {
    double now = nowSeconds();
    struct timespec times[2];
    times[0].tv_sec = static_cast<time_t>(now);
    times[0].tv_nsec = static_cast<long>((now - static_cast<double>(times[0].tv_sec)) * 1e9);
    times[1] = times[0];
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

// FNV-1a: file names that no key can steer outside the folder.
std::string hashName(const std::string& key) {
    std::uint64_t h = 1469598103934665603ull;
    // Read as unsigned: a signed byte above 127 would extend its sign into the high bits and
    // change the name.
    for (unsigned char c : key) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char buf[32];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

} // namespace

// Trimming here applies the limits to files left by an earlier run.
FileCache::FileCache(Options options) : options_(std::move(options)) {
    std::error_code ec;
    fs::create_directories(options_.root, ec);
    trim();
}

fs::path FileCache::fileFor(const std::string& key) const { return options_.root / (hashName(key) + ".cache"); }

// A second key with the same hash replaces the first one's file; the first key then simply misses.
bool FileCache::store(const std::string& key, const std::string& data) {
    foundation::MutexLock lock(mutex_);
    std::error_code ec;
    fs::create_directories(options_.root, ec);
    // The key leads the file, so that two keys with one hash never read each other's data.
    const fs::path file = fileFor(key);
    if (!foundation::writeFileAtomically(file, key + '\n' + data)) return false;
    touch(file);
    return true;
}

std::optional<std::string> FileCache::dataForKey(const std::string& key) {
    foundation::MutexLock lock(mutex_);
    const fs::path file = fileFor(key);
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    // A file exactly `maxAge` old is still served.
    if (nowSeconds() - modifiedSeconds(file) > options_.maxAge) {
        fs::remove(file, ec);
        return std::nullopt;
    }
    auto text = foundation::readFile(file);
    // The comparison includes the newline, so a stored key that merely begins with this one does
    // not match; a file shorter than that fails too.
    if (!text || text->compare(0, key.size() + 1, key + '\n') != 0) return std::nullopt;
    // With usage counted, trimming removes the least recently read or stored; otherwise the
    // earliest stored.
    if (options_.countsUsage) touch(file);
    return text->substr(key.size() + 1);
}

void FileCache::remove(const std::string& key) {
    foundation::MutexLock lock(mutex_);
    std::error_code ec;
    fs::remove(fileFor(key), ec);
}

void FileCache::trim() {
    foundation::MutexLock lock(mutex_);
    std::vector<std::pair<double, fs::path>> files;
    std::error_code ec;
    const double now = nowSeconds();
    for (fs::directory_iterator it(options_.root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().extension() != ".cache") continue;
        double modified = modifiedSeconds(it->path());
        std::error_code rm;
        if (now - modified > options_.maxAge) fs::remove(it->path(), rm);
        else files.emplace_back(modified, it->path());
    }
    if (files.size() <= options_.maxFiles) return;
    // Oldest first; equal times fall back to the path, which keeps the order definite.
    std::sort(files.begin(), files.end());
    // Adding on the left avoids an unsigned subtraction. With 5 files and a limit of 3, indexes 0
    // and 1 are removed.
    for (std::size_t i = 0; i + options_.maxFiles < files.size(); ++i) {
        std::error_code rm;
        fs::remove(files[i].second, rm);
    }
}

std::size_t FileCache::fileCount() const {
    foundation::MutexLock lock(mutex_);
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(options_.root, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().extension() == ".cache") ++n;
    return n;
}

void Manager::setFileCache(std::shared_ptr<FileCache> cache) {
    foundation::MutexLock lock(mutex_);
    fileCache_ = std::move(cache);
}

std::shared_ptr<FileCache> Manager::fileCache() const {
    foundation::MutexLock lock(mutex_);
    return fileCache_;
}

bool Manager::storeImageData(const std::string& key, const std::string& data) {
    // Works on its own reference, taken under the lock and used after it is released: disk work
    // does not block `setFileCache`, and a cache replaced meanwhile lives until this call ends.
    auto cache = fileCache();
    if (!cache) return false;
    if (!cache->store(key, data)) return false;
    cache->trim();
    return true;
}

std::optional<std::string> Manager::imageDataForKey(const std::string& key) {
    auto cache = fileCache();
    return cache ? cache->dataForKey(key) : std::nullopt;
}

} // namespace imagecache
