#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "online/MNServiceConfiguration.h"
#include "online/MNServiceTask.h"
#include "platform/foundation/Error.h"

// A reply whose HTTP status is outside the request's success set; the code is the status.
inline constexpr const char* MNWebServiceErrorDomain = "MNWebServiceErrorDomain";

// Transport failures (no connection, time-out, a file that cannot be written).
inline constexpr const char* URLErrorDomain = "URLErrorDomain";
enum URLErrorCode : long {
    URLErrorUnknown = -1,
    URLErrorCancelled = -999,
    URLErrorBadURL = -1000,
    URLErrorTimedOut = -1001,
    URLErrorUnsupportedURL = -1002,
    URLErrorCannotFindHost = -1003,
    URLErrorCannotConnectToHost = -1004,
    URLErrorNetworkConnectionLost = -1005,
    URLErrorNotConnectedToInternet = -1009,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorCannotCreateFile = -3000,
};

// The HTTP client of every online feature. Requests run on one network thread; their
// completion or failure is called on the main loop, never both, and never for a request that
// was cancelled (through its task or by stop()) before the call.
//
// Requests: http and https only, redirects followed within those, cookies that replies set are
// kept in the shared cookie store (which the web pages use too) and sent back. A request waits
// at most 30 s for more data and a whole transfer may take at most 900 s.
class MNWebService {
public:
    using JSONCompletion = std::function<void(const nlohmann::json& reply)>; // null when the body is no JSON
    using FileCompletion = std::function<void(const std::filesystem::path& location)>;
    using Failure = std::function<void(const foundation::Error& error)>;

    static MNWebService& sharedService();

    // The installed service environment; none until the application installs one.
    std::shared_ptr<MNServiceConfiguration> configuration() const;
    void setConfiguration(std::shared_ptr<MNServiceConfiguration> configuration);

    // GET of an absolute address. Status 200: the body parsed as JSON (a bare scalar counts;
    // null when it does not parse) to the completion; any other status: a failure in
    // MNWebServiceErrorDomain with the status as code.
    std::shared_ptr<MNServiceTask> getWithURL(const std::string& url, JSONCompletion completion, Failure failure);
    // GET of an absolute address into a temporary file. Status 200: the file's location to the
    // completion; the file is removed once the completion returns, so it moves what it keeps.
    // A reply longer than `maxBytes` is cut off there and fails in URLErrorDomain with
    // URLErrorDataLengthExceedsMaximum; nothing of it stays on disk.
    std::shared_ptr<MNServiceTask> downloadTaskWithURL(const std::string& url, FileCompletion completion,
                                                       Failure failure, std::uint64_t maxBytes = MaxDownloadBytes);

    // The size limit of a download when its caller names none.
    static constexpr std::uint64_t MaxDownloadBytes = 256u * 1024 * 1024;

    // Cancels every running request; later requests run normally.
    void stop();

    // Requests under way.
    std::int64_t networkActivityCount() const;

    ~MNWebService();
    MNWebService(const MNWebService&) = delete;
    MNWebService& operator=(const MNWebService&) = delete;

    struct Impl;

private:
    MNWebService();
    std::unique_ptr<Impl> impl_;
};
