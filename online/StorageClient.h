#pragma once
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/MNServiceTask.h"
#include "online/MNWebService.h"
#include "platform/foundation/Error.h"
#include "platform/ui/Object.h"

// A reply of the object storage with a status outside 2xx: the code is the HTTP status; the user
// info carries "errorCode" (the <Code> of the reply's XML error body, when it has one), and
// "exception" the same as the storage service's exception ({"errorCode", "statusCode"}).
inline constexpr const char* StorageErrorDomain = "StorageErrorDomain";

// A credential set of the object storage.
struct StorageCredentials {
    std::string accessKey;
    std::string secretKey;
    std::string securityToken;
};

// What the storage service answered to a put that succeeded.
struct StorageResponse {
    long statusCode = 0;
    MNHeaderFields headers;
    std::string body;
    // A service exception that came with the reply. The client reports service errors as error
    // values, so it sets none itself.
    std::optional<foundation::Error> exception;
};

class StoragePutRequest;

// What a put reports, on the main loop, once: completion, a service exception, or an error.
class StorageRequestDelegate : public virtual ui::Object {
public:
    virtual void requestDidComplete(StoragePutRequest& request, const StorageResponse& response) = 0;
    virtual void requestDidFailWithServiceException(StoragePutRequest& request, const foundation::Error& exception) = 0;
    virtual void requestDidFailWithError(StoragePutRequest& request, const foundation::Error& error) = 0;
};

// One object to put: data under a key of a bucket, with its content type and, when `publicRead`,
// the canned access "public-read". Used on the main loop.
class StoragePutRequest : public MNCancellable {
public:
    StoragePutRequest(std::string key, std::string bucket) : key(std::move(key)), bucket(std::move(bucket)) {}

    std::string key;
    std::string bucket;
    std::string data;
    // The data's hex SHA-256, when known; else computed when the put is signed.
    std::string payloadHash;
    std::string contentType;
    bool publicRead = false;

    // Not retained; none detaches the request from whoever listened.
    ui::Weak<StorageRequestDelegate> delegate() const { return delegate_; }
    void setDelegate(ui::Weak<StorageRequestDelegate> delegate) { delegate_ = delegate; }

    // Stops the put; its delegate hears nothing afterwards.
    void cancel() override;
    bool isCancelled() const { return cancelled_; }
    // Sent and not yet answered: the object may still land.
    bool isUnderWay() const { return transfer_ != nullptr; }
    // Lets a put under way go on to its end unheard (cancel() no longer stops it), then calls
    // `then` on the main loop; at once when none is under way. A deletion of the object sent
    // before that could reach the storage first.
    void letGoUntilEnded(std::function<void()> then);

private:
    friend class StorageClient;
    // Whether the put has ended, and what waits for that; on the main loop.
    struct End {
        bool ended = false;
        std::function<void()> then;
        std::shared_ptr<MNCancellable> transfer; // kept while it runs unheard
    };
    ui::Weak<StorageRequestDelegate> delegate_;
    std::shared_ptr<MNCancellable> transfer_;
    std::shared_ptr<End> end_ = std::make_shared<End>();
    bool cancelled_ = false;
};

// The object-storage client that every upload shares: built from a credential set, or from
// none (its requests then go unsigned).
class StorageClient {
public:
    explicit StorageClient(std::optional<StorageCredentials> credentials = std::nullopt)
        : credentials_(std::move(credentials)) {}

    const std::optional<StorageCredentials>& credentials() const { return credentials_; }

    // Puts the request's data at the installed environment's storageHost + bucket + "/" + key,
    // as a transfer of its own on the web-service layer's network thread, without the API's
    // cookies, signed for the environment's storageRegion at the device time minus the clock
    // skew. Call on the main loop; the delegate hears on the main loop: 2xx completes, any
    // other status fails with a StorageErrorDomain error, no reply with the transport error.
    void put(const std::shared_ptr<StoragePutRequest>& request) const;

    // Deletes the object under `key` of `bucket`, addressed and signed as a put is. `completion`
    // hears on the main loop, unless cancelled first: no error once the object is gone (a 2xx,
    // or 404), else a StorageErrorDomain or transport error.
    using DeleteCompletion = std::function<void(const std::optional<foundation::Error>& error)>;
    std::shared_ptr<MNCancellable> deleteObject(const std::string& bucket, const std::string& key,
                                                DeleteCompletion completion) const;

    // The process-wide clock skew in seconds (device time minus the storage service's), which
    // is subtracted from the device time wherever a request carries a time. 0 at start; only
    // the uploader sets it, and nothing resets it.
    static double clockSkew() { return skew_.load(); }
    static void setClockSkew(double seconds) { skew_.store(seconds); }

    // The two switches the launch sets. The client logs nothing of a request and reports
    // service errors only as error values, whatever they say: they record the launch's choice.
    static bool loggingEnabled() { return logging_.load(); }
    static void setLoggingEnabled(bool on) { logging_.store(on); }
    static bool reportsErrorsAsValues() { return errorsAsValues_.load(); }
    static void setReportsErrorsAsValues(bool on) { errorsAsValues_.store(on); }

private:
    std::optional<StorageCredentials> credentials_;
    static inline std::atomic<double> skew_{0};
    static inline std::atomic<bool> logging_{true};
    static inline std::atomic<bool> errorsAsValues_{false};
};
