/*
 * Runs HTTP and HTTPS requests through curl on one background thread per engine, and hands each
 * outcome to the main loop or to a caller blocked in perform(). launch() wraps a request in a
 * shared State and queues it in `incoming`; the thread's run() loop sets it up in begin(), keeps
 * it in `running` while curl works, and passes it through complete() to handOver(). The engine
 * mutex guards just the queue and two flags, while the curl handles stay with the network thread.
 * Cancelling therefore sets a mark and wakes the thread, which does the actual ending.
 */
#include "online/MNWebServiceTransfer.h"

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cookies/CookieStorage.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

namespace fs = std::filesystem;

namespace {

foundation::Error transportError(long code, const std::string& description) {
    return foundation::Error::withDescription(URLErrorDomain, code, description);
}

// complete() asks for this mapping last, after its own tests for refused redirects, size limits
// and failed writes.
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
    case CURLE_PEER_FAILED_VERIFICATION: return URLErrorServerCertificateUntrusted;
    case CURLE_TOO_MANY_REDIRECTS: return URLErrorHTTPTooManyRedirects;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_SSL_CACERT_BADFILE: return URLErrorSecureConnectionFailed;
    default: return URLErrorUnknown;
    }
}

// Scheme, host and port of an absolute address (the port the scheme implies when none is given);
// empty when it does not parse. `reference`, when given, is read relative to `url` first.
std::string originOf(const std::string& url, const std::string& reference = {}) {
    CURLU* parsed = curl_url();
    if (!parsed) return {};
    std::string origin;
    bool ok = curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK;
    if (ok && !reference.empty()) ok = curl_url_set(parsed, CURLUPART_URL, reference.c_str(), 0) == CURLUE_OK;
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    if (ok && curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parsed, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        origin = std::string(scheme) + "://" + host + ":" + port;
        for (char& c : origin) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    // The pointers start as null and curl_free() accepts null, so this holds wherever the chain of
    // reads above stopped.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_url_cleanup(parsed);
    return origin;
}

} // namespace

MNTransferOptions MNTransferOptionsFor(const MNWebServiceLimits& limits, MNTransferLoad load) {
    MNTransferOptions options;
    options.dataTimeout = limits.dataTimeout;
    options.trustedCAFile = limits.trustedCAFile;
    if (load == MNTransferLoad::Document) {
        options.resourceTimeout = limits.resourceTimeout;
        // At least 1, because no speed is below a limit of 0 and a stalled download would then
        // never be noticed.
        options.lowSpeedBytes = std::max<std::uint64_t>(1, limits.downloadLowSpeed);
        options.maxBytes = limits.maxDownloadBytes;
    } else {
        // A reply may tighten the overall limit but not extend it: with a reply timeout of 30 and
        // a resource timeout of 20, the result is 20.
        options.resourceTimeout = std::min(limits.replyTimeout, limits.resourceTimeout);
        options.maxBytes = limits.maxReplyBytes;
    }
    return options;
}

// Parses with exceptions turned off, so malformed text comes back as a discarded value and turns
// into nullopt. A body of `null` is valid JSON and counts as parsed.
std::optional<nlohmann::json> MNParsedReply(const std::string& body) {
    nlohmann::json reply = nlohmann::json::parse(body, nullptr, false);
    if (reply.is_discarded()) return std::nullopt;
    return reply;
}

std::string MNReservedInvalidHost(const std::string& url) {
    std::string lower = url.substr(0, 8);
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::size_t start = lower.rfind("http://", 0) == 0 ? 7 : lower.rfind("https://", 0) == 0 ? 8 : 0;
    if (start == 0) return {};
    // When no delimiter follows, npos minus start is still larger than what remains, so substr()
    // takes everything to the end.
    std::string authority = url.substr(start, url.find_first_of("/?#", start) - start);
    if (const std::size_t at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
    // A bracketed IPv6 address contains colons and would be cut wrongly at the first one below; it
    // cannot be a reserved name anyway.
    if (authority.empty() || authority.front() == '[') return {};
    const std::string host = authority.substr(0, authority.find(':'));
    std::string name = host;
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    while (!name.empty() && name.back() == '.') name.pop_back();
    // The dot is part of the comparison, so "notinvalid" does not match, and the size test asks
    // for at least one character before ".invalid".
    const bool reserved = name == "invalid" || (name.size() > 8 && name.compare(name.size() - 8, 8, ".invalid") == 0);
    return reserved ? host : std::string();
}

// Joins curl's default authority file with the extra one, because a bundle passed to curl as a
// blob takes the place of that default file. A file that cannot be read adds nothing.
std::string MNTrustedAuthoritiesWith(const fs::path& extra) {
    std::string bundle;
    const curl_version_info_data* info = curl_version_info(CURLVERSION_NOW);
    if (info && info->cainfo) bundle = foundation::readFile(info->cainfo).value_or("");
    // Without the line break, the last END line of one file and the first BEGIN line of the next
    // would run together and spoil both certificates.
    if (!bundle.empty() && bundle.back() != '\n') bundle += '\n';
    bundle += foundation::readFile(extra).value_or("");
    return bundle;
}

// One transfer from launch to outcome. The caller's handle, the engine's queues and the Handover
// share it, so it lives until the last of them lets go. The atomics are the parts that several
// threads may touch at the same time.
struct MNTransfer::State {
    MNURLRequest request;
    MNTransferOptions options;
    MNTransferEngine::Delivery delivery;
    MNTransferEngine::Ended ended;
    // Not owned. It stays null for a transfer made by fail(), where cancel() has no thread to
    // wake.
    MNTransferEngine::Impl* engine = nullptr;
    // Set from any thread by the cancelling calls, acted on by run() for queued and running
    // transfers, and checked once more by deliver() for an outcome already on its way.
    std::atomic<bool> cancelled{false};
    std::atomic<bool> endedOnce{false};
    std::atomic<bool> workDone{false};
    // The outcome is handed over where the transfer ends (perform()), not on the main loop.
    bool direct = false;

    // Network thread only.
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    // curl reads these bytes in place, so they have to stay unchanged until the easy handle is
    // gone.
    std::string caBundle;
    MNTransferResult result;
    // A callback that stops a transfer leaves curl with just a general write error. This flag and
    // redirectRefused carry the real reason to complete().
    bool tooLarge = false;
    std::uint64_t fileBytes = 0;
    long replyStatus = 0; // of the reply whose header fields are coming
    bool redirectRefused = false;
    FILE* file = nullptr;
    int writeError = 0; // errno of a failed write of the file

    // curl writes here during the transfer. When it stays empty, complete() uses curl's general
    // text for the code instead.
    char errorText[CURL_ERROR_SIZE] = {};
    // The shared store's cookies as they were when the transfer began, against which keepCookies()
    // reports the later state.
    std::vector<cookies::Cookie> cookiesBefore;

    void end() {
        // exchange() returns the former value, so the callback runs for the first caller alone,
        // whichever path the transfer ends on.
        if (!endedOnce.exchange(true) && ended) ended();
    }
    // The outside-work count goes down once, when the outcome is handed over or dropped.
    void finishWork() {
        if (!workDone.exchange(true)) foundation::OutsideWork::end();
    }
};

using State = MNTransfer::State;

namespace {

foundation::Error cancelledError() {
    return transportError(URLErrorCancelled, "The request was cancelled.");
}

// Every engine, so that the end of the program reaches their transfers in one call.
struct Registry {
    // closeAll() holds this while it takes each engine's own mutex. Code holding an engine's mutex
    // must therefore not wait for this one, or the two could block each other.
    foundation::Mutex mutex;
    std::vector<MNTransferEngine::Impl*> engines GUARDED_BY(mutex);
    // Atomic because launch() reads it under the engine's mutex, without holding the registry's.
    std::atomic<bool> closed{false};
};
// Never destroyed: engines that are static objects may go after it at exit.
Registry& registry() {
    static Registry* shared = new Registry;
    return *shared;
}

// Holds an outcome on its way to the main loop: if the loop lets go of it unrun, its outside
// work still ends.
struct Handover {
    // Not copyable, since each destruction ends the work. The main-loop closures hold it by
    // shared_ptr so that they can be copied themselves; after a normal deliver() the destructor's
    // call finds the work already ended.
    explicit Handover(std::shared_ptr<State> s) : state(std::move(s)) {}
    Handover(const Handover&) = delete;
    Handover& operator=(const Handover&) = delete;
    ~Handover() { state->finishWork(); }
    std::shared_ptr<State> state;
};
} // namespace

struct MNTransferEngine::Impl {
    foundation::Mutex mutex;
    std::deque<std::shared_ptr<State>> incoming GUARDED_BY(mutex);
    // A request to the network thread, which alone may walk `running`. run() clears it as it reads
    // it, so one call affects one pass.
    bool cancelAll GUARDED_BY(mutex) = false;
    bool quit GUARDED_BY(mutex) = false;

    CURLM* multi = nullptr;
    std::thread thread;
    std::once_flag started;
    std::atomic<bool> threadStarted{false};
    std::vector<std::shared_ptr<State>> running; // network thread only

    // The network library and the thread start with the first transfer: many runs make none.
    void start() {
        // `multi` exists before threadStarted becomes true, so wake() never passes a null handle
        // to curl.
        std::call_once(started, [this] {
            curl_global_init(CURL_GLOBAL_DEFAULT);
            multi = curl_multi_init();
            threadStarted = true;
            thread = std::thread([this] { run(); });
        });
    }

    Impl() {
        foundation::MutexLock lock(registry().mutex);
        registry().engines.push_back(this);
    }

    ~Impl() {
        {
            foundation::MutexLock lock(registry().mutex);
            auto& engines = registry().engines;
            // Leaves the registry first, so that closeAll() cannot reach an engine that is being
            // torn down.
            engines.erase(std::remove(engines.begin(), engines.end(), this), engines.end());
        }
        // launch() starts the thread before it queues anything, so without a thread there is
        // nothing to end and no curl handle to free.
        if (!threadStarted) return;
        {
            foundation::MutexLock lock(mutex);
            quit = true;
        }
        // Ends the poll in run() at once; otherwise the join could wait for up to a second.
        curl_multi_wakeup(multi);
        thread.join();
        // The owners of the other transfers may be going too: only a waiting perform() is told.
        for (auto& state : running) state->direct ? endQuietly(*state) : release(*state, true);
        running.clear();
        for (auto& state : incoming)
            if (state->direct) endQuietly(*state);
        incoming.clear();
        // Comes last: release() has to take the easy handles out of the multi handle before that
        // is cleaned up.
        curl_multi_cleanup(multi);
    }

    void wake() {
        // curl_multi_wakeup() may be called from any thread while another one polls. Before the
        // first transfer there is no poll to interrupt.
        if (threadStarted) curl_multi_wakeup(multi);
    }

    // Collects the reply in memory. Returning less than was offered makes curl abort, so with a
    // limit of 1000 and 900 bytes held, a chunk of 100 is accepted and one of 200 ends the
    // transfer with nothing of it stored.
    static size_t writeBody(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<State*>(user);
        const size_t bytes = size * count;
        if (state->result.body.size() + bytes > state->options.maxBytes) {
            state->tooLarge = true;
            return 0;
        }
        state->result.body.append(data, bytes);
        return bytes;
    }

    static size_t writeFile(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<State*>(user);
        const std::uint64_t bytes = static_cast<std::uint64_t>(size) * count;
        // A reply sent in chunks announces no length: the limit holds as it arrives.
        if (state->fileBytes + bytes > state->options.maxBytes) {
            state->tooLarge = true;
            return 0;
        }
        state->fileBytes += bytes;
        // Written at once, so that a failing write tells its cause (a full device) here.
        if (!foundation::writeAllToFile(fileno(state->file), data, bytes)) {
            // Saved immediately, because later calls may overwrite errno; complete() uses it to
            // tell a full device from other failures.
            state->writeError = errno;
            return 0;
        }
        return bytes;
    }

    // curl calls this for each header line, whose bytes are not null-terminated. "Location: /b"
    // with its line ending is stored as the name "Location" and the value "/b".
    static size_t readHeader(char* data, size_t size, size_t count, void* user) {
        auto* state = static_cast<State*>(user);
        const size_t bytes = size * count;
        std::string line(data, bytes);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        // A new status line (after a redirect or an interim reply) starts the fields afresh.
        if (line.rfind("HTTP/", 0) == 0) {
            // After redirects, only the fields of the last reply remain in the result.
            state->result.response.headers.clear();
            const std::size_t space = line.find(' ');
            // For "HTTP/1.1 302 Found" the number after the first space is 302; atol() stops at
            // the next space.
            state->replyStatus = space == std::string::npos ? 0 : std::atol(line.c_str() + space + 1);
        } else if (auto colon = line.find(':'); colon != std::string::npos && colon > 0) {
            std::string value = line.substr(colon + 1);
            // For a value of blanks alone the search gives npos, and erasing that many characters
            // leaves it empty.
            value.erase(0, value.find_first_not_of(" \t"));
            std::string name = line.substr(0, colon);
            // The redirect is judged before it is followed: stopping here sends nothing to its target.
            if (state->options.followRedirects && state->replyStatus >= 300 && state->replyStatus < 400 &&
                sameIgnoringCase(name, "Location") && !followable(*state, value)) {
                state->redirectRefused = true;
                return 0;
            }
            // Appended as pairs, so repeated names such as Set-Cookie keep an entry each.
            state->result.response.headers.emplace_back(std::move(name), std::move(value));
        }
        return bytes;
    }

    static bool sameIgnoringCase(const std::string& a, const char* b) {
        // The lengths are compared first, so std::equal() cannot read past the end of `b`.
        return a.size() == std::strlen(b) && std::equal(a.begin(), a.end(), b, [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }

    // Only to the request's own scheme, host and port: the request's cookies, credentials and
    // body never reach another server, and https never falls back to plain http.
    static bool followable(State& state, const std::string& location) {
        // A relative Location belongs to the address that sent it, which after an earlier redirect
        // is the effective URL and not the one requested.
        char* current = nullptr;
        curl_easy_getinfo(state.easy, CURLINFO_EFFECTIVE_URL, &current);
        const std::string origin = originOf(state.request.url);
        return !origin.empty() && originOf(current ? current : state.request.url, location) == origin;
    }

    // Network thread: sets up the transfer; false when it cannot start.
    bool begin(State& state, foundation::Error& error) {
        const MNTransferOptions& options = state.options;
        if (options.download) {
            if (!options.downloadPath.empty()) {
                std::error_code ec;
                // Removing the old file makes fopen() create a new one, instead of emptying a file
                // that another link or open handle still refers to. A failure here is ignored, as
                // fopen() decides.
                fs::remove(options.downloadPath, ec);
                state.file = std::fopen(options.downloadPath.c_str(), "wb");
                state.result.file = options.downloadPath;
            } else {
                std::string pattern = (foundation::Folders::temporary() / "download-XXXXXX").string();
                // mkstemp() creates the file and writes its unique name over the X characters, so
                // `pattern` holds the real path afterwards.
                int fd = mkstemp(pattern.data());
                // When fdopen() fails, nothing else owns the descriptor. The name is still
                // recorded below, so release() can remove the empty file.
                if (fd >= 0 && !(state.file = fdopen(fd, "wb"))) close(fd);
                if (fd >= 0) state.result.file = pattern;
            }
            if (!state.file) {
                error = transportError(URLErrorCannotCreateFile, "The download file could not be created.");
                return false;
            }
        }
        CURL* easy = curl_easy_init();
        if (!easy) {
            error = transportError(URLErrorUnknown, "The request could not be made.");
            return false;
        }
        state.easy = easy;
        const MNURLRequest& request = state.request;
        curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
        // run() reads this pointer back from a finished handle to find the State it belongs to.
        curl_easy_setopt(easy, CURLOPT_PRIVATE, &state);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, state.errorText);
        // Keeps curl from using signals for its timeouts, which do not suit a program with several
        // threads.
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, options.followRedirects ? 1L : 0L);
        curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
        // Seconds to milliseconds, rounded up: 2.5 gives 2500, and 0.0004 gives 1 rather than 0,
        // which curl would take as its default timeout.
        const long dataMillis = static_cast<long>(std::ceil(options.dataTimeout * 1000));
        curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, dataMillis);
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT,
                         static_cast<long>(std::min<std::uint64_t>(std::max<std::uint64_t>(1, options.lowSpeedBytes),
                                                                   std::numeric_limits<long>::max())));
        // With the speed limit above, this ends a transfer that stays too slow for this many
        // seconds. curl takes whole seconds and treats 0 as off, so 0.5 becomes 1.
        curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, std::max(1L, static_cast<long>(std::ceil(options.dataTimeout))));
        // Caps the whole transfer however steadily data arrives, unlike the two limits above.
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(std::ceil(options.resourceTimeout * 1000)));
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
        if (options.forbidReuse) curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
        if (!options.trustedCAFile.empty()) {
            state.caBundle = MNTrustedAuthoritiesWith(options.trustedCAFile);
            // NOCOPY leaves the certificate bytes in State::caBundle. The blob structure itself
            // may be local, since curl copies that.
            curl_blob blob{state.caBundle.data(), state.caBundle.size(), CURL_BLOB_NOCOPY};
            curl_easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
        }

        if (options.head) {
            curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
        } else if (request.method == "POST" || request.method == "PUT") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            // The explicit size lets the body contain zero bytes. curl does not copy the body, so
            // request.body must stay untouched until release(); it is moved out only at delivery.
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
            // This changes just the verb: a PUT sends its body by the same means as a POST.
            if (request.method == "PUT") curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, "PUT");
        } else if (request.method != "GET") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        for (const auto& [name, value] : request.headers)
            state.headerList = curl_slist_append(state.headerList, (name + ": " + value).c_str());
        // The body goes at once, without a round trip to ask whether it may.
        state.headerList = curl_slist_append(state.headerList, "Expect:");
        // curl keeps the pointer to this list without copying it, which is why release() frees the
        // list after the easy handle.
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.headerList);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Impl::readHeader);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);

        // Each transfer has its own jar filled from the shared cookie store, and hands back
        // what the replies changed when it ends, so the web pages see it and the other way round.
        if (!options.withoutCookies) {
            curl_easy_setopt(easy, CURLOPT_COOKIEFILE, "");
            state.cookiesBefore = cookies::CookieStorage::shared().cookies();
            for (auto& cookie : state.cookiesBefore)
                curl_easy_setopt(easy, CURLOPT_COOKIELIST, cookies::netscapeLine(cookie).c_str());
        }
        // Refused before its body when the reply announces a larger length.
        const auto announcedLimit = std::min<std::uint64_t>(
            options.maxBytes, static_cast<std::uint64_t>(std::numeric_limits<curl_off_t>::max()));
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(announcedLimit));
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, options.download ? &Impl::writeFile : &Impl::writeBody);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
        // From here on the handle belongs to `multi`, and curl_multi_perform() in run() drives it.
        curl_multi_add_handle(multi, easy);
        return true;
    }

    static void removeFile(State& state) {
        if (state.result.file.empty()) return;
        std::error_code ec;
        fs::remove(state.result.file, ec);
    }

    // Network thread: lets go of the transfer and, when asked, its file.
    void release(State& state, bool dropFile) {
        // Each part is tested and then reset, so this also suits a transfer that never began, or
        // one whose begin() stopped halfway.
        if (state.easy) {
            curl_multi_remove_handle(multi, state.easy);
            curl_easy_cleanup(state.easy);
            state.easy = nullptr;
        }
        if (state.headerList) {
            curl_slist_free_all(state.headerList);
            state.headerList = nullptr;
        }
        if (state.file) {
            std::fclose(state.file);
            state.file = nullptr;
        }
        if (dropFile) removeFile(state);
    }

    // Ends a cancelled transfer: no delivery, except to a perform() that waits for it.
    void endQuietly(State& state) {
        // Removes the partial file by the name in `result`, so it has to come before that is
        // replaced below.
        release(state, true);
        state.end();
        if (state.direct) {
            // A waiting perform() gets the cancellation alone, without a partial body or headers.
            state.result = MNTransferResult{};
            state.result.error = cancelledError();
            deliverDirect(state);
        } else {
            state.finishWork();
        }
    }

    // Reads the transfer's cookie jar from its easy handle, so it must run before release(). Lines
    // that do not parse as cookies are left out.
    static void keepCookies(State& state) {
        struct curl_slist* list = nullptr;
        if (curl_easy_getinfo(state.easy, CURLINFO_COOKIELIST, &list) != CURLE_OK) return;
        std::vector<cookies::Cookie> after;
        for (auto* item = list; item; item = item->next)
            if (auto cookie = cookies::cookieFromNetscapeLine(item->data)) after.push_back(*cookie);
        // curl hands over ownership of this list, so it is freed here.
        curl_slist_free_all(list);
        cookies::CookieStorage::shared().applyChanges(state.cookiesBefore, after);
    }

    // Network thread: the transfer ended; hands the outcome to the main loop.
    void complete(const std::shared_ptr<State>& state, CURLcode code) {
        long status = 0;
        curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
        const std::string detail = state->errorText[0] ? state->errorText : curl_easy_strerror(code);
        if (!state->options.withoutCookies) keepCookies(*state);
        bool fileWritten = true;
        if (state->file) fileWritten = std::fflush(state->file) == 0;
        release(*state, false);
        state->end();

        MNTransferResult& result = state->result;
        result.response.statusCode = status;
        result.response.url = state->request.url;
        // The specific reasons come first, since a callback that stops the transfer also shows up
        // as CURLE_WRITE_ERROR and would otherwise be reported as a failed write.
        if (state->redirectRefused) {
            result.error = transportError(URLErrorRedirectRefused, "The server redirected the request to another address.");
        } else if (state->tooLarge || code == CURLE_FILESIZE_EXCEEDED) {
            result.error = transportError(URLErrorDataLengthExceedsMaximum,
                                          state->options.download
                                              ? "The download is larger than " + std::to_string(state->options.maxBytes) + " bytes."
                                              : std::string("The reply is too large."));
        } else if ((code == CURLE_WRITE_ERROR || !fileWritten) && state->writeError == ENOSPC) {
            result.error = foundation::Error::withDescription(foundation::POSIXErrorDomain, ENOSPC,
                                                              "There is no space left on the device for the download.");
        } else if (code == CURLE_WRITE_ERROR || !fileWritten) {
            result.error = transportError(URLErrorCannotCreateFile, "The download could not be written.");
        } else if (code != CURLE_OK) {
            // Reached for network failures only. A reply such as 404 arrives with CURLE_OK, so it
            // is no error here and the owner reads it from statusCode.
            result.error = transportError(urlErrorCode(code), detail);
        }
        if (result.error) removeFile(*state);
        handOver(state);
    }

    // The outcome to its owner: on the main loop, or here for perform().
    static void handOver(const std::shared_ptr<State>& state) {
        if (state->direct) deliverDirect(*state);
        else foundation::dispatchMain([handover = std::make_shared<Handover>(state)] { deliver(*handover->state); });
    }

    // Any thread, once: the owner waits for this one outcome whatever it is.
    static void deliverDirect(State& state) {
        state.finishWork();
        auto delivery = std::move(state.delivery);
        state.delivery = nullptr;
        // Gives the owner its request body back. curl no longer reads it by now, because the easy
        // handle has been released or was never made.
        state.result.requestBody = std::move(state.request.body);
        if (delivery) delivery(state.result);
    }

    // Main loop.
    static void deliver(State& state) {
        state.finishWork();
        // The transfer may have been cancelled after it completed but before the main loop got
        // here. Its file then goes and the owner hears nothing.
        if (state.cancelled.load()) {
            removeFile(state);
            return;
        }
        // Cancelling from here on changes nothing: the owner hears this one outcome.
        state.cancelled = true;
        state.result.requestBody = std::move(state.request.body);
        // The owner's return value decides whether a downloaded file stays; without a delivery it
        // is removed. On an error complete() has already removed it.
        bool keep = state.delivery ? state.delivery(state.result) : false;
        if (!keep && !state.result.error) removeFile(state);
        // Lets go of whatever the callback captured, even if the caller keeps the MNTransfer
        // handle.
        state.delivery = nullptr;
    }

    // Each pass takes new work, ends what was cancelled, lets curl proceed, collects finished
    // transfers and then waits. On quit it returns at once and leaves the remaining transfers to
    // the destructor, which joins this thread first.
    void run() {
        for (;;) {
            std::deque<std::shared_ptr<State>> fresh;
            bool stopAll = false;
            {
                foundation::MutexLock lock(mutex);
                if (quit) return;
                // Taking the whole queue in one swap lets begin() and the callbacks run without
                // the lock, so callers are not held up by them.
                fresh.swap(incoming);
                stopAll = cancelAll;
                cancelAll = false;
            }
            // Transfers started after cancelAll() are in `fresh` and run; it marked the ones before it.
            if (stopAll)
                for (auto& state : running) state->cancelled = true;
            for (auto& state : fresh) {
                if (state->cancelled) {
                    endQuietly(*state);
                    continue;
                }
                foundation::Error error;
                if (!begin(*state, error)) {
                    release(*state, true);
                    state->end();
                    state->result.error = error;
                    handOver(state);
                    continue;
                }
                // Added only after begin() succeeded, so each entry in `running` has an easy
                // handle.
                running.push_back(state);
            }
            for (auto it = running.begin(); it != running.end();) {
                if ((*it)->cancelled) {
                    endQuietly(**it);
                    it = running.erase(it);
                } else {
                    ++it;
                }
            }

            int stillRunning = 0;
            // Does what is possible now without waiting; the waiting is left to the poll at the
            // end of the pass.
            curl_multi_perform(multi, &stillRunning);
            int queued = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
                if (message->msg != CURLMSG_DONE) continue;
                State* raw = nullptr;
                curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &raw);
                // Copied now, because the message is no longer valid once complete() removes its
                // handle from `multi`.
                const CURLcode code = message->data.result;
                for (auto it = running.begin(); it != running.end(); ++it) {
                    if (it->get() != raw) continue;
                    // The copy keeps the State alive: erasing the entry could otherwise drop the
                    // last reference before complete() uses it.
                    std::shared_ptr<State> state = *it;
                    running.erase(it);
                    complete(state, code);
                    break;
                }
            }
            // Waits for up to a second, or less when a socket, a curl timeout or wake() has
            // something to do. A wake-up sent before the poll begins is remembered and ends it at
            // once.
            curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
        }
    }
};

// Only marks the transfer and wakes the thread, so it returns before the transfer has ended. Once
// deliver() has begun to hand over the outcome, it has no effect on it.
void MNTransfer::cancel() {
    if (!state) return;
    state->cancelled = true;
    if (state->engine) state->engine->wake();
}

MNTransferEngine::MNTransferEngine() : impl_(std::make_unique<Impl>()) {}
// Defined here, where Impl is a complete type, as the destructor of unique_ptr requires.
MNTransferEngine::~MNTransferEngine() = default;

std::shared_ptr<MNTransfer> MNTransferEngine::start(MNURLRequest request, MNTransferOptions options,
                                                    Delivery delivery, Ended ended) {
    return launch(std::move(request), std::move(options), std::move(delivery), std::move(ended), false);
}

std::shared_ptr<MNTransfer> MNTransferEngine::launch(MNURLRequest request, MNTransferOptions options,
                                                     Delivery delivery, Ended ended, bool direct) {
    auto transfer = std::make_shared<MNTransfer>();
    auto state = std::make_shared<State>();
    transfer->state = state;
    state->request = std::move(request);
    state->options = std::move(options);
    state->delivery = std::move(delivery);
    state->ended = std::move(ended);
    state->engine = impl_.get();
    state->direct = direct;
    // Counted before the early failures below, since each way out ends the work once through
    // finishWork().
    foundation::OutsideWork::begin();
    // Without a connection the request fails at once (on the main loop, as a reply would).
    if (foundation::Reachability::internetStatus() == foundation::Reachability::Status::NotReachable) {
        // Here the ended callback runs on the calling thread, before the handle is returned, while
        // for a queued transfer it runs on the network thread.
        state->end();
        state->result.error = transportError(URLErrorNotConnectedToInternet, "The Internet connection appears to be offline.");
        Impl::handOver(state);
        return transfer;
    }
    if (const std::string host = MNReservedInvalidHost(state->request.url); !host.empty()) {
        state->end();
        state->result.error = transportError(URLErrorCannotFindHost, "Could not resolve host: " + host);
        Impl::handOver(state);
        return transfer;
    }
    impl_->start();
    {
        foundation::MutexLock lock(impl_->mutex);
        // closeAll() sets the mark before it takes this lock: a transfer queued after it sees it.
        if (registry().closed) state->cancelled = true;
        impl_->incoming.push_back(state);
    }
    impl_->wake();
    return transfer;
}

// Blocks the calling thread until the outcome arrives, without needing the main loop. It must not
// be called from the engine's own network thread, for instance in an ended callback, as that
// thread would wait for itself.
MNTransferResult MNTransferEngine::perform(MNURLRequest request, MNTransferOptions options) {
    struct Outcome {
        foundation::Mutex mutex;
        std::condition_variable arrived;
        bool done GUARDED_BY(mutex) = false;
        MNTransferResult result GUARDED_BY(mutex);
    };
    // Shared with the callback, so the mutex and condition stay valid for the delivering thread
    // even while this function returns.
    auto outcome = std::make_shared<Outcome>();
    launch(std::move(request), std::move(options),
           [outcome](MNTransferResult& result) {
               foundation::MutexLock lock(outcome->mutex);
               outcome->result = std::move(result);
               outcome->done = true;
               outcome->arrived.notify_all();
               // Not read for a direct delivery, so a downloaded file is left to the caller of
               // perform().
               return false;
           },
           {}, true);
    foundation::MutexLock lock(outcome->mutex);
    // Testing `done` also covers a request that failed inside launch(), whose outcome is already
    // here before the wait starts.
    lock.wait(outcome->arrived, [&]() REQUIRES(outcome->mutex) { return outcome->done; });
    return std::move(outcome->result);
}

// Cancels the transfers of every registered engine, and those launched later too, until `closed`
// is cleared. It does not wait for them: each engine's thread ends its own.
void MNTransferEngine::closeAll() {
    Registry& shared = registry();
    foundation::MutexLock lock(shared.mutex);
    shared.closed = true;
    for (Impl* engine : shared.engines) {
        {
            foundation::MutexLock engineLock(engine->mutex);
            for (auto& state : engine->incoming) state->cancelled = true;
            engine->cancelAll = true;
        }
        engine->wake();
    }
}

void MNTransferEngine::reopenAllForTesting() { registry().closed = false; }

// Reports a ready-made error like a failed transfer. It still goes through the main loop, so the
// caller holds the handle before the delivery runs and can cancel it until then.
std::shared_ptr<MNTransfer> MNTransferEngine::fail(foundation::Error error, Delivery delivery) {
    auto transfer = std::make_shared<MNTransfer>();
    auto state = std::make_shared<State>();
    transfer->state = state;
    state->delivery = std::move(delivery);
    state->result.error = std::move(error);
    // There is no ended callback here, so the end counts as already told.
    state->endedOnce = true;
    foundation::OutsideWork::begin();
    foundation::dispatchMain([handover = std::make_shared<Handover>(state)] { Impl::deliver(*handover->state); });
    return transfer;
}

// Marks queued transfers directly, but leaves the running ones to the network thread through the
// flag. A transfer started after this call is not affected.
void MNTransferEngine::cancelAll() {
    {
        foundation::MutexLock lock(impl_->mutex);
        for (auto& state : impl_->incoming) state->cancelled = true;
        impl_->cancelAll = true;
    }
    impl_->wake();
}
