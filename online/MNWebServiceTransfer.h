#pragma once
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "online/MNServiceTask.h"
#include "online/MNWebService.h"
#include "platform/foundation/Mutex.h"

// The transport under both variants of the web-service layer: transfers run on one network
// thread of their engine; each outcome comes back on the main loop.
struct MNTransferOptions {
    // Fails below `lowSpeedBytes` a second for `dataTimeout` seconds, or after `resourceTimeout` in all.
    double dataTimeout = 30;
    double resourceTimeout = 900;
    std::uint64_t lowSpeedBytes = 1;
    std::uint64_t maxBytes = 16u * 1024 * 1024;
    bool head = false;
    // The body goes to a file: `downloadPath` when set (replaced), else a new temporary file.
    bool download = false;
    std::filesystem::path downloadPath;
    // A new connection for each request.
    bool forbidReuse = false;
    // The system's authorities plus this one (PEM), when set.
    std::filesystem::path trustedCAFile;
    // Sends no cookies and keeps none (requests to other services than the API's).
    bool withoutCookies = false;
    // Off: a redirect is the reply, handed over as any other.
    bool followRedirects = true;
};

// What a transfer carries bounds how long it may take: a reply read whole must come within the
// limits' reply time; a document (a download, an upload of one) may take longer, but not below
// the download floor.
enum class MNTransferLoad { Reply, Document };
MNTransferOptions MNTransferOptionsFor(const MNWebServiceLimits& limits, MNTransferLoad load);

// The reply's JSON (a bare scalar counts); none when the body does not parse.
std::optional<nlohmann::json> MNParsedReply(const std::string& body);

// The system's authorities followed by `extra` (PEM), for a client that trusts both.
std::string MNTrustedAuthoritiesWith(const std::filesystem::path& extra);

// The host of an http or https address under the reserved top-level name "invalid", which never
// resolves; empty for any other address. A transfer to it fails at once, as its lookup would,
// without asking the name servers or loading the network library.
std::string MNReservedInvalidHost(const std::string& url);

struct MNTransferResult {
    std::optional<foundation::Error> error; // a transport failure
    MNHTTPResponse response;
    std::string body;
    std::filesystem::path file;
    // The request's own body, handed back with the outcome: one who may send it again need not
    // keep a copy of it.
    std::string requestBody;
};

// One transfer; the context of a service task.
class MNTransfer : public MNCancellable {
public:
    void cancel() override;
    struct State;
    std::shared_ptr<State> state;
};

class MNTransferEngine {
public:
    // Main loop, unless the transfer was cancelled first. A downloaded file is removed after
    // it returns unless it returns true.
    using Delivery = std::function<bool(MNTransferResult& result)>;
    // Once for every transfer, however it ends, before its delivery (any thread).
    using Ended = std::function<void()>;

    MNTransferEngine();
    ~MNTransferEngine();

    std::shared_ptr<MNTransfer> start(MNURLRequest request, MNTransferOptions options, Delivery delivery,
                                      Ended ended = {});
    // A transfer that fails without being sent; its failure comes on the main loop.
    std::shared_ptr<MNTransfer> fail(foundation::Error error, Delivery delivery);
    // Cancels every transfer started before the call.
    void cancelAll();

    // For a worker thread: sends the request and waits there for its outcome, which does not
    // pass through the main loop (the main loop may be waiting for the worker). Cancelled by
    // cancelAll() or closeAll(), it ends at once with URLErrorCancelled.
    MNTransferResult perform(MNURLRequest request, MNTransferOptions options);

    // The program is ending: every transfer of every engine, running or still to start, ends
    // now without its delivery (a waiting perform() with URLErrorCancelled), and every later one
    // ends so at once. No peer can then hold the end.
    static void closeAll();
    // Tests: transfers run again after closeAll().
    static void reopenAllForTesting();

    struct Impl;

private:
    std::shared_ptr<MNTransfer> launch(MNURLRequest request, MNTransferOptions options, Delivery delivery, Ended ended,
                                       bool direct);
    std::unique_ptr<Impl> impl_;
};

// What both variants keep: the environment, the limits and their transfers.
struct MNWebService::Shared {
    mutable foundation::Mutex mutex;
    std::shared_ptr<MNServiceConfiguration> configuration GUARDED_BY(mutex);
    MNWebServiceLimits limits GUARDED_BY(mutex);
    MNTransferEngine engine;
};
