#pragma once
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Mutex.h"

namespace imagecache {

// A cache of downloaded pictures on disk: one file per key under its root folder. It keeps at
// most `maxFiles` files (the oldest go first) and no file longer than `maxAge` seconds; when it
// counts usage, reading a file makes it young again.
class FileCache {
public:
    struct Options {
        std::filesystem::path root;
        bool countsUsage = false;
        std::size_t maxFiles = 200;
        double maxAge = 86400;
    };

    explicit FileCache(Options options);

    const Options& options() const { return options_; }
    bool store(const std::string& key, const std::string& data);
    // The data under the key; none when missing or too old (an old file is removed).
    std::optional<std::string> dataForKey(const std::string& key);
    void remove(const std::string& key);
    // Removes the files that are too old, then the oldest beyond the limit.
    void trim();
    std::size_t fileCount() const;

private:
    std::filesystem::path fileFor(const std::string& key) const;
    Options options_;
    mutable foundation::Mutex mutex_; // the files under the root
};

// The application's image cache: pictures are kept in the file cache attached to it (none
// until one is attached).
class Manager {
public:
    void setFileCache(std::shared_ptr<FileCache> cache);
    std::shared_ptr<FileCache> fileCache() const;

    bool storeImageData(const std::string& key, const std::string& data);
    std::optional<std::string> imageDataForKey(const std::string& key);

private:
    mutable foundation::Mutex mutex_;
    std::shared_ptr<FileCache> fileCache_ GUARDED_BY(mutex_);
};

} // namespace imagecache
