#pragma once
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/foundation/Date.h"

namespace httplib {
class Server;
}

namespace testsupport {

// A loopback object-storage peer for the clock cases, which moto does not check: it refuses a
// PUT whose x-amz-date is more than 15 minutes from its own clock (403 RequestTimeTooSkewed),
// answers HEAD / with its Date (or without one), stores objects by path ("/bucket/key") and
// serves them back by GET (a missing object under a "-datashare-service/" folder is 403, as the
// partner service's description folder answers). Signatures are not checked; an unsigned PUT (no x-amz-date) is stored.
class StorageStandIn {
public:
    struct StoredObject {
        std::string body;
        std::string contentType;
        std::map<std::string, std::string> headers; // of the PUT that stored it, names in lower case
    };

    StorageStandIn();
    ~StorageStandIn();
    StorageStandIn(const StorageStandIn&) = delete;
    StorageStandIn& operator=(const StorageStandIn&) = delete;

    // "http://127.0.0.1:<port>" and "127.0.0.1:<port>".
    std::string baseURL() const;
    std::string host() const;

    // Its clock: by default the device clock (foundation::Clock, virtual in tests) moved by an
    // offset; `setClock` shares another one, such as the token-vending stand-in's, so that one
    // corrected time-stamp suits both.
    void setClockOffset(double seconds);
    void setClock(std::function<foundation::Date()> now);
    foundation::Date now() const;

    // HEAD / answers with `status` (200, 405, or any other), with a Date header or without one.
    void setHeadReply(int status, bool withDate = true);
    // HEAD replies wait this long after they are counted (a check still running).
    void setHeadDelay(std::chrono::milliseconds delay);
    std::size_t headCount() const;

    // The next `times` PUTs (every one when times < 0) are refused with `status` and an XML error
    // body with `code`; the clock check comes first.
    void failPuts(int status, std::string code, int times = 1);
    std::size_t putCount() const;
    // PUTs that have answered or stored, held ones included once let go.
    std::size_t endedPutCount() const;
    // Headers of the latest PUT, stored or not (names in lower case).
    std::map<std::string, std::string> lastPutHeaders() const;

    // The next `times` PUTs to a path ending with `suffix` ("/medium") are refused with `status`
    // and an XML error body with `code`, after the failures of failPuts.
    void failPutsTo(std::string suffix, int status, std::string code, int times = 1);
    // DELETE removes an object (204 whether it was there or not); how many came.
    std::size_t deleteCount() const;
    // The paths of the stored objects that begin with `prefix`, in order.
    std::vector<std::string> objectPaths(const std::string& prefix = "/") const;

    std::optional<StoredObject> object(const std::string& path) const;
    // Puts an object in place without a request (a published document, a seeded backup).
    void storeObject(const std::string& path, std::string body, std::string contentType);
    // While held, PUTs are counted and then wait without a reply (an upload still running).
    void holdPuts(bool hold);

    // "Mon, 02 Apr 2018 13:00:00 GMT", independent of the locale.
    static std::string httpDate(foundation::Date date);
    // The XML error body of the storage service.
    static std::string errorBody(const std::string& code, const std::string& message);

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::function<foundation::Date()> clock_;
    double offset_ = 0;
    int headStatus_ = 200;
    bool headDate_ = true;
    std::size_t heads_ = 0;
    std::chrono::milliseconds headDelay_{0};
    int failStatus_ = 0;
    std::string failCode_;
    int failTimes_ = 0;
    std::size_t puts_ = 0;
    std::size_t endedPuts_ = 0;
    std::map<std::string, std::string> lastPutHeaders_;
    std::map<std::string, StoredObject> objects_;
    std::condition_variable putsHeld_;
    bool holdPuts_ = false;
    bool stopping_ = false;
    struct PathFailure {
        std::string suffix;
        int status = 0;
        std::string code;
        int times = 0;
    };
    std::vector<PathFailure> pathFailures_;
    std::size_t deletes_ = 0;
};

} // namespace testsupport
