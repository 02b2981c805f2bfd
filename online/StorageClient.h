#pragma once
#include <atomic>
#include <optional>
#include <string>

// A credential set of the object storage.
struct StorageCredentials {
    std::string accessKey;
    std::string secretKey;
    std::string securityToken;
};

// The object-storage client that every upload shares: built from a credential set, or from
// none (it then has nothing to sign with).
class StorageClient {
public:
    explicit StorageClient(std::optional<StorageCredentials> credentials = std::nullopt)
        : credentials_(std::move(credentials)) {}

    const std::optional<StorageCredentials>& credentials() const { return credentials_; }

    // The process-wide clock skew in seconds (device time minus the storage service's), which
    // is subtracted from the device time wherever a request carries a time. 0 at start; only
    // the uploader sets it, and nothing resets it.
    static double clockSkew() { return skew_.load(); }
    static void setClockSkew(double seconds) { skew_.store(seconds); }

private:
    std::optional<StorageCredentials> credentials_;
    static inline std::atomic<double> skew_{0};
};
