#include "online/MNWebService.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace {

// A reply body is read whole into memory; one larger than this is refused.
constexpr std::size_t kMaxReplyBytes = 16 * 1024 * 1024;
constexpr long kRequestTimeoutSeconds = 30;
constexpr long kResourceTimeoutSeconds = 900;

foundation::Error transportError(long code, const std::string& description) {
    return foundation::Error::withDescription(URLErrorDomain, code, description);
}

long urlErrorCode(CURLcode code) {
    switch (code) {
    case CURLE_OPERATION_TIMEDOUT: return URLErrorTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return URLErrorCannotFindHost;
    case CURLE_COULDNT_CONNECT: return URLErrorCannotConnectToHost;
    case CURLE_UNSUPPORTED_PROTOCOL: return URLErrorUnsupportedURL;
    case CURLE_URL_MALFORMAT: return URLErrorBadURL;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE: return URLErrorNetworkConnectionLost;
    case CURLE_FILESIZE_EXCEEDED: return URLErrorDataLengthExceedsMaximum;
    default: return URLErrorUnknown;
    }
}

} // namespace

// One request from its start to its delivery on the main loop.
struct Request : MNCancellable, std::enable_shared_from_this<Request> {
    enum class Kind { Data, Download };

    Kind kind = Kind::Data;
    std::string url;
    MNWebService::JSONCompletion jsonCompletion;
    MNWebService::FileCompletion fileCompletion;
    MNWebService::Failure failure;
    MNWebService::Impl* service = nullptr;

    // Network thread only.
    CURL* easy = nullptr;
    std::string body;
    bool tooLarge = false;
    // The most a reply may hold: the body in memory, or the file of a download.
    std::uint64_t maxBytes = kMaxReplyBytes;
    std::uint64_t fileBytes = 0;
    FILE* file = nullptr;
    fs::path filePath;
    char errorText[CURL_ERROR_SIZE] = {};
    // The shared store's cookies as the transfer was handed them.
    std::vector<cookies::Cookie> cookiesBefore;

    std::atomic<bool> cancelled{false};

    void cancel() override;
};

struct MNWebService::Impl {
    mutable std::mutex mutex;
    std::shared_ptr<MNServiceConfiguration> configuration;
    std::int64_t activity = 0;

    // Handed to the network thread under the mutex.
    std::deque<std::shared_ptr<Request>> incoming;
    bool cancelAll = false;
    bool quit = false;

    CURLM* multi = nullptr;
    std::thread thread;
    // Network thread only.
    std::vector<std::shared_ptr<Request>> running;

    Impl() {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        multi = curl_multi_init();
        thread = std::thread([this] { run(); });
    }

    ~Impl() {
        {
            std::lock_guard lock(mutex);
            quit = true;
        }
        curl_multi_wakeup(multi);
        thread.join();
        for (auto& request : running) finishQuietly(*request);
        running.clear();
        curl_multi_cleanup(multi);
    }

    void wake() { curl_multi_wakeup(multi); }

    void pushActivity() {
        std::lock_guard lock(mutex);
        ++activity;
    }

    void popActivity() {
        std::lock_guard lock(mutex);
        if (activity > 0) --activity;
    }

    void submit(const std::shared_ptr<Request>& request) {
        pushActivity();
        {
            std::lock_guard lock(mutex);
            incoming.push_back(request);
        }
        wake();
    }

    static size_t writeBody(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<Request*>(user);
        size_t bytes = size * count;
        if (request->body.size() + bytes > request->maxBytes) {
            request->tooLarge = true;
            return 0;
        }
        request->body.append(data, bytes);
        return bytes;
    }

    static size_t writeFile(char* data, size_t size, size_t count, void* user) {
        auto* request = static_cast<Request*>(user);
        const std::uint64_t bytes = static_cast<std::uint64_t>(size) * count;
        // A reply sent in chunks announces no length: the limit holds as it arrives.
        if (request->fileBytes + bytes > request->maxBytes) {
            request->tooLarge = true;
            return 0;
        }
        request->fileBytes += bytes;
        return std::fwrite(data, size, count, request->file) * size;
    }

    // Network thread: sets up the transfer; false when it cannot start.
    bool begin(Request& request, foundation::Error& error) {
        if (request.kind == Request::Kind::Download) {
            std::string pattern = (request.filePath / "download-XXXXXX").string();
            int fd = mkstemp(pattern.data());
            if (fd < 0 || !(request.file = fdopen(fd, "wb"))) {
                if (fd >= 0) close(fd);
                error = transportError(URLErrorCannotCreateFile, "The download file could not be created.");
                return false;
            }
            request.filePath = pattern;
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            error = transportError(URLErrorUnknown, "The request could not be made.");
            return false;
        }
        request.easy = easy;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &request);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request.errorText);
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, kRequestTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kRequestTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT, kResourceTimeoutSeconds);
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        // Each transfer has its own jar filled from the shared cookie store, and hands back
        // what the replies changed when it ends, so the web pages see it and the other way round.
        curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
        request.cookiesBefore = cookies::CookieStorage::shared().cookies();
        for (auto& cookie : request.cookiesBefore)
            curl_easy_setopt(easy, CURLOPT_COOKIELIST, cookies::netscapeLine(cookie).c_str());
        // Refused before its body when the reply announces a larger length.
        const auto announcedLimit = std::min<std::uint64_t>(
            request.maxBytes, static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max()));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(announcedLimit));
        if (request.kind == Request::Kind::Download) {
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::writeFile);
        } else {
            curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Impl::writeBody);
        }
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &request);
        curl_multi_add_handle(multi, easy);
        return true;
    }

    // Network thread: lets go of the transfer and its file.
    void release(Request& request, bool removeFile) {
        if (request.easy) {
            curl_multi_remove_handle(multi, request.easy);
            curl_easy_cleanup(request.easy);
            request.easy = nullptr;
        }
        if (request.file) {
            std::fclose(request.file);
            request.file = nullptr;
        }
        if (removeFile && request.kind == Request::Kind::Download && !request.filePath.empty()) {
            std::error_code ec;
            fs::remove(request.filePath, ec);
        }
    }

    void finishQuietly(Request& request) { release(request, true); }

    // Network thread: what the transfer's jar holds now goes back to the shared store.
    static void keepCookies(Request& request) {
        struct curl_slist* list = nullptr;
        if (curl_easy_getinfo(request.easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
        std::vector<cookies::Cookie> after;
        for (auto* item = list; item; item = item->next)
            if (auto cookie = cookies::cookieFromNetscapeLine(item->data)) after.push_back(*cookie);
        curl_slist_free_all(list);
        cookies::CookieStorage::shared().applyChanges(request.cookiesBefore, after);
    }

    // Network thread: the transfer ended; hands the outcome to the main loop.
    void complete(const std::shared_ptr<Request>& request, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &status);
        std::string detail = request->errorText[0] ? request->errorText : curl_easy_strerror(code);
        keepCookies(*request);
        bool fileWritten = true;
        if (request->file) fileWritten = std::fflush(request->file) == 0;
        release(*request, false);
        popActivity();

        std::optional<foundation::Error> error;
        if (request->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            error = transportError(URLErrorDataLengthExceedsMaximum,
                                   request->kind == Request::Kind::Download
                                       ? "The download is larger than " + std::to_string(request->maxBytes) + " bytes."
                                       : std::string("The reply is too large."));
        } else if (code == CURLE_WRITE_ERROR || !fileWritten) {
            error = transportError(URLErrorCannotCreateFile, "The download could not be written.");
        } else if (code != CURLE_OK) {
            error = transportError(urlErrorCode(code), detail);
        } else if (status != 200) {
            error = foundation::Error(MNWebServiceErrorDomain, status);
        }
        if (error && request->kind == Request::Kind::Download) {
            std::error_code ec;
            fs::remove(request->filePath, ec);
        }
        foundation::dispatchMain([request, error = std::move(error)] { deliver(*request, error); });
    }

    // Main loop.
    static void deliver(Request& request, const std::optional<foundation::Error>& error) {
        if (request.cancelled.load()) {
            if (request.kind == Request::Kind::Download && !error) {
                std::error_code ec;
                fs::remove(request.filePath, ec);
            }
            return;
        }
        // Cancelling from here on changes nothing: the owner hears this one outcome.
        request.cancelled = true;
        if (error) {
            if (request.failure) request.failure(*error);
            return;
        }
        if (request.kind == Request::Kind::Download) {
            if (request.fileCompletion) request.fileCompletion(request.filePath);
            std::error_code ec;
            fs::remove(request.filePath, ec);
            return;
        }
        nlohmann::json reply = nlohmann::json::parse(request.body, nullptr, false);
        if (reply.is_discarded()) reply = nullptr;
        if (request.jsonCompletion) request.jsonCompletion(reply);
    }

    void run() {
        for (;;) {
            std::deque<std::shared_ptr<Request>> fresh;
            bool stopAll = false;
            {
                std::lock_guard lock(mutex);
                if (quit) return;
                fresh.swap(incoming);
                stopAll = cancelAll;
                cancelAll = false;
            }
            // Requests made after stop() are in `fresh` and run; stop() marked the ones before it.
            if (stopAll)
                for (auto& request : running) request->cancelled = true;
            for (auto& request : fresh) {
                if (request->cancelled) {
                    popActivity();
                    continue;
                }
                foundation::Error error;
                if (!begin(*request, error)) {
                    release(*request, true);
                    popActivity();
                    foundation::dispatchMain([request, error] { deliver(*request, error); });
                    continue;
                }
                running.push_back(request);
            }
            // Cancelled transfers end here without a word.
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->cancelled) {
                    finishQuietly(**it);
                    popActivity();
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }

            int stillRunning = 0;
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                Request* raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                CURLcode code = message->data.result;
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if (it->get() != raw) continue;
                    std::shared_ptr<Request> request = *it;
                    running.erase(it);
                    complete(request, code);
                    break;
                }
            }
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

void Request::cancel() {
    cancelled = true;
    if (service) service->wake();
}

MNWebService& MNWebService::sharedService() {
    static MNWebService service;
    return service;
}

MNWebService::MNWebService() : impl_(std::make_unique<Impl>()) {}

MNWebService::~MNWebService() = default;

std::shared_ptr<MNServiceConfiguration> MNWebService::configuration() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->configuration;
}

void MNWebService::setConfiguration(std::shared_ptr<MNServiceConfiguration> configuration) {
    std::lock_guard lock(impl_->mutex);
    impl_->configuration = std::move(configuration);
}

namespace {

std::shared_ptr<MNServiceTask> taskFor(const std::shared_ptr<Request>& request) {
    auto task = MNServiceTask::serviceTaskWithType(MNServiceTask::SessionTask);
    task->setContext(request);
    return task;
}

// Without a connection the request fails at once (on the main loop, as a reply would).
bool failWhenOffline(const std::shared_ptr<Request>& request) {
    if (foundation::Reachability::internetStatus() != foundation::Reachability::Status::NotReachable) return false;
    foundation::Error error = transportError(URLErrorNotConnectedToInternet, "The Internet connection appears to be offline.");
    foundation::dispatchMain([request, error] {
        if (request->cancelled.exchange(true)) return;
        if (request->failure) request->failure(error);
    });
    return true;
}

} // namespace

std::shared_ptr<MNServiceTask> MNWebService::getWithURL(const std::string& url, JSONCompletion completion,
                                                        Failure failure) {
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Data;
    request->url = url;
    request->jsonCompletion = std::move(completion);
    request->failure = std::move(failure);
    request->service = impl_.get();
    if (!failWhenOffline(request)) impl_->submit(request);
    return taskFor(request);
}

std::shared_ptr<MNServiceTask> MNWebService::downloadTaskWithURL(const std::string& url, FileCompletion completion,
                                                                 Failure failure, std::uint64_t maxBytes) {
    auto request = std::make_shared<Request>();
    request->kind = Request::Kind::Download;
    request->url = url;
    request->fileCompletion = std::move(completion);
    request->failure = std::move(failure);
    request->service = impl_.get();
    request->filePath = foundation::Folders::temporary();
    request->maxBytes = maxBytes;
    if (!failWhenOffline(request)) impl_->submit(request);
    return taskFor(request);
}

void MNWebService::stop() {
    {
        std::lock_guard lock(impl_->mutex);
        for (auto& request : impl_->incoming) request->cancelled = true;
        impl_->cancelAll = true;
        impl_->activity = 0;
    }
    impl_->wake();
}

std::int64_t MNWebService::networkActivityCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->activity;
}
