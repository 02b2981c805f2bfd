/*
 * Serves an in-memory object store over HTTP on the loopback interface, with replies a test can
 * steer. The constructor registers the PUT, DELETE and GET handlers and then starts the server on
 * its own thread. Handlers and the test's setters and getters meet in the fields guarded by
 * mutex_. A PUT passes through a fixed order of gates: the hold, the clock check, the general
 * refusals, the refusals by path, and only then is it stored. The destructor first lets held PUTs
 * go, then stops the server and joins the thread.
 */
#include "tests/support/StorageStandIn.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>

#include "tests/support/LocalHttpServer.h"

namespace testsupport {

namespace {

// In seconds, either way. A difference of exactly 900 still passes; 901 is refused.
constexpr double kAllowedSkew = 15 * 60;

std::map<std::string, std::string> lowerCaseHeaders(const httplib::Request& request) {
    std::map<std::string, std::string> headers;
    for (const auto& [name, value] : request.headers) {
        std::string lower = name;
        for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // A header sent more than once keeps only the last value met.
        headers[lower] = value;
    }
    return headers;
}

// "20130524T000000Z"
std::optional<foundation::Date> parseAmzDate(const std::string& text) {
    std::tm parts{};
    if (text.size() != 16 || text[8] != 'T' || text[15] != 'Z') return std::nullopt;
    // Checks the fifteen characters before the Z, passing over the T, so that the stoi calls below
    // see only digits and cannot throw.
    for (std::size_t i = 0; i < 15; ++i)
        if (i != 8 && !std::isdigit(static_cast<unsigned char>(text[i]))) return std::nullopt;
    parts.tm_year = std::stoi(text.substr(0, 4)) - 1900;
    parts.tm_mon = std::stoi(text.substr(4, 2)) - 1;
    parts.tm_mday = std::stoi(text.substr(6, 2));
    parts.tm_hour = std::stoi(text.substr(9, 2));
    parts.tm_min = std::stoi(text.substr(11, 2));
    parts.tm_sec = std::stoi(text.substr(13, 2));
    // timegm reads the fields as UTC whatever the TZ variable says; mktime would shift the result
    // by the local zone. "20130524T000000Z" arrives here as year 113, month 4, day 24.
    return foundation::Date(static_cast<double>(timegm(&parts)));
}

void replyError(httplib::Response& response, int status, const std::string& code, const std::string& message) {
    response.status = status;
    response.set_content(StorageStandIn::errorBody(code, message), "application/xml");
}

} // namespace

StorageStandIn::StorageStandIn()
    : server_(std::make_unique<httplib::Server>()), clock_([] { return foundation::Date::now(); }) {
    server_->Put(".*", [this](const httplib::Request& request, httplib::Response& response) {
        auto headers = lowerCaseHeaders(request);
        // A unique_lock, since waiting on the condition variable has to release the mutex.
        std::unique_lock lock(mutex_);
        ++puts_;
        // Counted as it returns, under the lock, whichever way it answers.
        struct Ended {
            std::size_t& count;
            ~Ended() { ++count; }
        } ended{endedPuts_};
        // The wait gives up the mutex, so other requests and the test's own calls go on while a
        // PUT is held. On shutdown the PUT is let go with a 503 and stores nothing.
        if (holdPuts_) {
            putsHeld_.wait(lock, [this] { return !holdPuts_; });
            if (stopping_) return replyError(response, 503, "ServiceUnavailable", "Stopping.");
        }
        // Recorded after the hold, so a held PUT shows in the count at once but its headers only
        // when it is let go.
        lastPutHeaders_ = headers;
        if (auto date = headers.find("x-amz-date"); date != headers.end()) {
            auto sent = parseAmzDate(date->second);
            if (!sent) return replyError(response, 400, "InvalidArgument", "x-amz-date is not a valid date");
            // The clock function runs with mutex_ held, so it must not call back into the methods
            // here that lock it.
            const foundation::Date serverTime = clock_().addingTimeInterval(offset_);
            if (std::fabs(sent->timeIntervalSince(serverTime)) > kAllowedSkew)
                return replyError(response, 403, "RequestTimeTooSkewed",
                                  "The difference between the request time and the current time is too large.");
        }
        // A positive count runs down to 0, which means no refusal; a negative one is never changed
        // and so refuses without end. A PUT turned away by the clock check does not use one up.
        if (failTimes_ != 0) {
            if (failTimes_ > 0) --failTimes_;
            return replyError(response, failStatus_, failCode_, "Refused by the test.");
        }
        // The first live entry that matches wins, and only its count goes down. Spent entries stay
        // in the list and are skipped. The length test comes before the subtraction, which would
        // otherwise wrap around: for "/bucket/a/medium" and "/medium" the comparison starts at 16
        // - 7 = 9.
        for (auto& failure : pathFailures_) {
            const auto& path = request.path;
            if (failure.times == 0 || path.size() < failure.suffix.size() ||
                path.compare(path.size() - failure.suffix.size(), failure.suffix.size(), failure.suffix) != 0)
                continue;
            if (failure.times > 0) --failure.times;
            return replyError(response, failure.status, failure.code, "Refused by the test.");
        }
        objects_[request.path] = {request.body, request.get_header_value("Content-Type"), headers};
        response.status = 200;
        // The tag is the number of objects stored, not a digest of the body, so overwriting a path
        // leaves it the same.
        response.set_header("ETag", "\"" + std::to_string(objects_.size()) + "\"");
    });
    server_->Delete(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        ++deletes_;
        objects_.erase(request.path);
        response.status = 204;
    });
    // HEAD comes here too.
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        std::unique_lock lock(mutex_);
        if (request.method == "HEAD" && request.path == "/") {
            ++heads_;
            response.status = headStatus_;
            if (headDate_) response.set_header("Date", httpDate(clock_().addingTimeInterval(offset_)));
            // Copied under the lock and slept out after releasing it, so a slow HEAD does not hold
            // up PUTs or the test's calls.
            const auto delay = headDelay_;
            lock.unlock();
            std::this_thread::sleep_for(delay);
            return;
        }
        auto it = objects_.find(request.path);
        // The partner service's description folder is not listable: a missing document is 403.
        if (it == objects_.end() && request.path.find("-datashare-service/") != std::string::npos)
            return replyError(response, 403, "AccessDenied", "Access Denied");
        if (it == objects_.end()) return replyError(response, 404, "NoSuchKey", "The specified key does not exist.");
        response.status = 200;
        // Served as stored, as object storage does: a plain body would be compressed for a
        // client that accepts it, which takes seconds for a backup of some megabytes.
        auto body = std::make_shared<const std::string>(it->second.body);
        if (body->empty()) return response.set_content("", it->second.contentType.c_str());
        response.set_content_provider(body->size(), it->second.contentType.c_str(),
                                      [body](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                          return sink.write(body->data() + offset,
                                                            std::min(length, body->size() - offset));
                                      });
    });
    // One request per connection, so an idle client does not keep a server thread waiting for its
    // next request.
    server_->set_keep_alive_max_count(1);
    // Comes last, once the handlers are in place, because requests can arrive as soon as the
    // thread runs.
    port_ = serveOnLoopback(*server_, thread_);
}

StorageStandIn::~StorageStandIn() {
    {
        // The flags change under the mutex so that a PUT about to wait cannot miss them. This has
        // to come before stop and join: a handler still held would keep the server thread from
        // ending.
        std::lock_guard lock(mutex_);
        holdPuts_ = false;
        stopping_ = true;
    }
    putsHeld_.notify_all();
    server_->stop();
    thread_.join();
}

std::string StorageStandIn::baseURL() const { return "http://" + host(); }
std::string StorageStandIn::host() const { return "127.0.0.1:" + std::to_string(port_); }

void StorageStandIn::setClockOffset(double seconds) {
    std::lock_guard lock(mutex_);
    // Added to whatever clock_ returns, so it also applies to a clock given by setClock.
    offset_ = seconds;
}

void StorageStandIn::setClock(std::function<foundation::Date()> now) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(now);
}

foundation::Date StorageStandIn::now() const {
    std::lock_guard lock(mutex_);
    return clock_().addingTimeInterval(offset_);
}

void StorageStandIn::setHeadReply(int status, bool withDate) {
    std::lock_guard lock(mutex_);
    headStatus_ = status;
    headDate_ = withDate;
}

void StorageStandIn::setHeadDelay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    headDelay_ = delay;
}

std::size_t StorageStandIn::headCount() const {
    std::lock_guard lock(mutex_);
    return heads_;
}

void StorageStandIn::failPuts(int status, std::string code, int times) {
    std::lock_guard lock(mutex_);
    failStatus_ = status;
    failCode_ = std::move(code);
    // Replaces any earlier setting, so a count of 0 ends the refusals.
    failTimes_ = times;
}

std::size_t StorageStandIn::endedPutCount() const {
    std::lock_guard lock(mutex_);
    return endedPuts_;
}

std::size_t StorageStandIn::putCount() const {
    std::lock_guard lock(mutex_);
    return puts_;
}

std::map<std::string, std::string> StorageStandIn::lastPutHeaders() const {
    std::lock_guard lock(mutex_);
    return lastPutHeaders_;
}

void StorageStandIn::failPutsTo(std::string suffix, int status, std::string code, int times) {
    std::lock_guard lock(mutex_);
    // Adds to the earlier entries, unlike failPuts; for the same suffix the older entry is used up
    // first.
    pathFailures_.push_back({std::move(suffix), status, std::move(code), times});
}

std::size_t StorageStandIn::deleteCount() const {
    std::lock_guard lock(mutex_);
    return deletes_;
}

std::vector<std::string> StorageStandIn::objectPaths(const std::string& prefix) const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    // The map is sorted by path, which gives the result its order.
    for (const auto& [path, object] : objects_)
        if (path.rfind(prefix, 0) == 0) paths.push_back(path);
    return paths;
}

std::optional<StorageStandIn::StoredObject> StorageStandIn::object(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = objects_.find(path);
    if (it == objects_.end()) return std::nullopt;
    return it->second;
}

void StorageStandIn::holdPuts(bool hold) {
    {
        std::lock_guard lock(mutex_);
        holdPuts_ = hold;
    }
    // Notifies on either change; a PUT woken while the hold is still on checks the flag again and
    // goes on waiting.
    putsHeld_.notify_all();
}

void StorageStandIn::storeObject(const std::string& path, std::string body, std::string contentType) {
    std::lock_guard lock(mutex_);
    // Replaces what is at the path, with no request headers, and passes by the PUT count and the
    // refusals.
    objects_[path] = {std::move(body), std::move(contentType), {}};
}

std::string StorageStandIn::httpDate(foundation::Date date) {
    static constexpr const char* days[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                             "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    // Rounds down rather than toward zero, so half a second before 1970 gives -1 and not 0.
    std::time_t seconds = static_cast<std::time_t>(std::floor(date.timeIntervalSince1970()));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char text[40];
    std::snprintf(text, sizeof text, "%s, %02d %s %04d %02d:%02d:%02d GMT", days[utc.tm_wday], utc.tm_mday,
                  months[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
    return text;
}

std::string StorageStandIn::errorBody(const std::string& code, const std::string& message) {
    // Both texts go in unescaped, so they must not contain characters such as < or &.
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>" + code + "</Code><Message>" + message +
           "</Message><RequestId>0000000000000000</RequestId></Error>";
}

} // namespace testsupport
