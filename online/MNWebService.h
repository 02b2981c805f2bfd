#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "online/MNServiceConfiguration.h"
#include "online/MNServiceTask.h"
#include "platform/foundation/Date.h"
#include "platform/foundation/Error.h"

// A reply whose HTTP status is outside the request's success set; the code is the status.
// Code -1: a request that could not be built from what the caller gave (see the builders).
inline constexpr const char* MNWebServiceErrorDomain = "MNWebServiceErrorDomain";
inline constexpr long MNWebServiceErrorBadRequest = -1;
// A success status whose body is not the JSON the request reads (a captive portal's page, a cut
// or empty body) fails as the server's own failure would: this code, no user info.
inline constexpr long MNWebServiceErrorUnreadableReply = 500;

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
    URLErrorHTTPTooManyRedirects = -1007,
    // A redirect away from the request's own scheme, host and port.
    URLErrorRedirectRefused = -1010,
    URLErrorBadServerResponse = -1011, // a reply without what the request asks for
    URLErrorNotConnectedToInternet = -1009,
    URLErrorDataLengthExceedsMaximum = -1103,
    URLErrorSecureConnectionFailed = -1200,
    URLErrorServerCertificateUntrusted = -1202,
    URLErrorCannotCreateFile = -3000,
};

struct MNTransferOptions;
struct MNTransferResult;
class MNTransfer;

using MNHeaderFields = std::vector<std::pair<std::string, std::string>>;

// Form fields in the order they are sent. Values are strings, numbers or booleans; their text
// form is the string itself, a decimal number whatever the locale, "1" or "0".
using MNParameters = std::vector<std::pair<std::string, nlohmann::json>>;

// One file part of a multipart body.
struct MNFileDescriptor {
    std::string key;         // the form field name
    std::string fileName;
    std::string contentType; // its MIME type
    std::string data;        // the bytes
};

// The body a POST or PUT asks for; any value but JSON gives the form (or multipart) body.
enum MNPreferredContentType : std::uint64_t { MNContentTypeForm = 0, MNContentTypeJSON = 2 };

// A request as built, before it is sent.
struct MNURLRequest {
    std::string method;
    std::string url;
    MNHeaderFields headers;
    std::string body;
    // The value of a header field, its name compared ignoring case.
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
};

// What a HEAD request answers.
struct MNHTTPResponse {
    std::string url;
    long statusCode = 0;
    MNHeaderFields headers;
    // The reply's text (the legacy variant answers a HEAD with this alone).
    std::string text;
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
};

// What a test may lower; the defaults are the layer's own.
struct MNWebServiceLimits {
    double dataTimeout = 30;      // the longest a request waits for more data
    double resourceTimeout = 900; // the longest a whole download (or other document) may take
    // The longest a request whose reply is read whole (JSON, HEAD) may take in all.
    double replyTimeout = 120;
    // A download slower than this many bytes a second for `dataTimeout` fails.
    std::uint64_t downloadLowSpeed = 1024;
    std::uint64_t maxReplyBytes = 16u * 1024 * 1024;
    std::uint64_t maxDownloadBytes = 256u * 1024 * 1024;
    // A certificate authority trusted besides the system's (PEM); certificate and host checks
    // stay on either way.
    std::filesystem::path trustedCAFile;
};

// The shared service's configuration and limits are the holder's to change while it lives and
// are put back as they were at its end, so that no later user reaches a server that has gone.
class MNScopedWebServiceSettings {
public:
    MNScopedWebServiceSettings();
    // Installs `configuration` as well.
    explicit MNScopedWebServiceSettings(std::shared_ptr<MNServiceConfiguration> configuration);
    ~MNScopedWebServiceSettings();
    MNScopedWebServiceSettings(const MNScopedWebServiceSettings&) = delete;
    MNScopedWebServiceSettings& operator=(const MNScopedWebServiceSettings&) = delete;

private:
    std::shared_ptr<MNServiceConfiguration> configuration_;
    MNWebServiceLimits limits_;
};

// The HTTP client of every online feature; sharedService() is the variant this device takes.
// Completions and failures are called on the main loop, never both, and never for a request
// that was cancelled (through its task or by stop()) before the call. Cookies that replies set
// are kept in the shared cookie store (which the web pages use too) and sent back. Redirects are
// followed only to the request's own scheme, host and port; any other fails the request with
// URLErrorRedirectRefused before anything is sent there. The layer logs nothing of a request.
class MNWebService {
public:
    // Only with a body that parses as JSON (a bare scalar or null counts); any other body of a
    // success status is a failure with MNWebServiceErrorUnreadableReply.
    using JSONCompletion = std::function<void(const nlohmann::json& reply)>;
    using FileCompletion = std::function<void(const std::filesystem::path& location)>;
    using ResponseCompletion = std::function<void(const MNHTTPResponse& response)>;
    using DateCompletion = std::function<void(const foundation::OptionalDate& date)>;
    using URLCompletion = std::function<void(const std::string& url)>;
    using Failure = std::function<void(const foundation::Error& error)>;

    // Created on first use: the variant this device takes then.
    static MNWebService& sharedService();
    // The shared service if something has used it, else none (a look that creates nothing).
    static MNWebService* sharedServiceIfMade();
    // The URL-session variant, or the legacy one on a device whose foundation version is 993
    // or lower.
    static std::unique_ptr<MNWebService> makeForThisDevice();

    virtual ~MNWebService();
    MNWebService(const MNWebService&) = delete;
    MNWebService& operator=(const MNWebService&) = delete;

    // The installed service environment; none until the application installs one.
    std::shared_ptr<MNServiceConfiguration> configuration() const;
    void setConfiguration(std::shared_ptr<MNServiceConfiguration> configuration);

    MNWebServiceLimits limits() const;
    void setLimits(MNWebServiceLimits limits);

    // Cancels every running request of the variant that supports it; later requests run.
    virtual void stop() {}
    // Requests under way (counted by the URL-session variant only).
    virtual std::int64_t networkActivityCount() const { return 0; }

    // Paths are appended to the installed configuration's `host`; URLs are absolute.
    // GET and DELETE: status 200 gives the body parsed as JSON (a bare scalar counts), any other
    // a failure in MNWebServiceErrorDomain with the status as code. Requests whose reply is read
    // whole end within the limits' reply time; downloads fail below the download floor.
    virtual std::shared_ptr<MNServiceTask> get(const std::string& path, JSONCompletion completion, Failure failure) = 0;
    virtual std::shared_ptr<MNServiceTask> getWithURL(const std::string& url, JSONCompletion completion,
                                                      Failure failure) = 0;
    virtual std::shared_ptr<MNServiceTask> getWithURL(const std::string& url, const MNHeaderFields& additionalHeaders,
                                                      JSONCompletion completion, Failure failure);
    // DELETE of a path (the method's own name is taken by the language).
    virtual std::shared_ptr<MNServiceTask> deletePath(const std::string& path, JSONCompletion completion,
                                                      Failure failure) = 0;
    // POST and PUT: status 200 or 201 gives the parsed body.
    std::shared_ptr<MNServiceTask> post(const std::string& path, const MNParameters& parameters,
                                        const std::vector<MNFileDescriptor>& files, JSONCompletion completion,
                                        Failure failure);
    std::shared_ptr<MNServiceTask> post(const std::string& path, const MNParameters& parameters,
                                        const std::vector<MNFileDescriptor>& files, std::uint64_t preferredContentType,
                                        JSONCompletion completion, Failure failure);
    virtual std::shared_ptr<MNServiceTask> post(const std::string& path, const MNParameters& parameters,
                                                const std::vector<MNFileDescriptor>& files,
                                                std::uint64_t preferredContentType, bool compressed,
                                                JSONCompletion completion, Failure failure);
    std::shared_ptr<MNServiceTask> put(const std::string& path, const MNParameters& parameters,
                                       const std::vector<MNFileDescriptor>& files, JSONCompletion completion,
                                       Failure failure);
    std::shared_ptr<MNServiceTask> put(const std::string& path, const MNParameters& parameters,
                                       const std::vector<MNFileDescriptor>& files, std::uint64_t preferredContentType,
                                       JSONCompletion completion, Failure failure);
    virtual std::shared_ptr<MNServiceTask> put(const std::string& path, const MNParameters& parameters,
                                               const std::vector<MNFileDescriptor>& files,
                                               std::uint64_t preferredContentType, bool compressed,
                                               JSONCompletion completion, Failure failure);
    // HEAD: status 200 or 405 gives the response.
    virtual std::shared_ptr<MNServiceTask> headWithURL(const std::string& url, ResponseCompletion completion,
                                                       Failure failure) = 0;
    virtual std::shared_ptr<MNServiceTask> headIgnoringStatusCodeWithURL(const std::string& url,
                                                                         ResponseCompletion completion,
                                                                         Failure failure);
    // GET into a temporary file; status 200 gives its location. A reply longer than `maxBytes`
    // (the limits' download size when 0) fails with URLErrorDataLengthExceedsMaximum and
    // leaves no file.
    virtual std::shared_ptr<MNServiceTask> downloadTaskWithURL(const std::string& url, FileCompletion completion,
                                                               Failure failure, std::uint64_t maxBytes = 0) = 0;
    // The production account service's clock ("Date" of a HEAD to its "timecheck"), any status.
    virtual std::shared_ptr<MNServiceTask> getServerTime(DateCompletion completion, Failure failure);
    // The object storage's clock.
    virtual std::shared_ptr<MNServiceTask> getS3ServerTime(DateCompletion completion, Failure failure) = 0;
    virtual std::shared_ptr<MNServiceTask> checkIfS3ObjectExists(const std::string& url, URLCompletion completion,
                                                                 Failure failure) = 0;

    // A request sent as it stands (method, address, headers, body); every HTTP status reaches
    // `completion` with the reply's headers and body, transport failures `failure`. The reply may
    // hold `maxBytes` (the limits' reply size when 0); `extraAuthority`, when given, is trusted besides
    // the system's authorities in place of the limits' one. Counted in the network activity like the other requests.
    using RawCompletion = std::function<void(const MNHTTPResponse& response, const std::string& body)>;
    virtual std::shared_ptr<MNServiceTask> sendRawRequest(const MNURLRequest& request, RawCompletion completion,
                                                          Failure failure, std::uint64_t maxBytes = 0,
                                                          const std::filesystem::path& extraAuthority = {});

    // A transfer of the caller's own on this layer's network thread, outside its reply table
    // (the object-storage client's requests). `delivery` gets the outcome on the main loop unless
    // the transfer was cancelled first; its answer is as MNTransferEngine::Delivery's. `ended`
    // runs once however it ends, cancelled too, on the network thread.
    std::shared_ptr<MNTransfer> startTransfer(MNURLRequest request, MNTransferOptions options,
                                              std::function<bool(MNTransferResult& result)> delivery,
                                              std::function<void()> ended = {});
    // The same for a worker thread that waits for the outcome there (MNTransferEngine::perform).
    MNTransferResult performTransfer(MNURLRequest request, MNTransferOptions options);
    // The program is ending: every request of every variant, running, waited for on a worker or
    // still to come, ends at once without its completion (MNTransferEngine::closeAll).
    static void endAllRequests();

    // Builders: a request as it would be sent, or none with `error` set.
    std::string urlWithMethod(const std::string& path) const;
    // Only "GET", "POST", "PUT" and "DELETE" give a request.
    std::optional<MNURLRequest> requestWithMethod(const std::string& path, const std::string& httpMethod,
                                                  foundation::Error* error = nullptr) const;
    std::optional<MNURLRequest> getRequestWithMethod(const std::string& path, foundation::Error* error = nullptr) const;
    std::optional<MNURLRequest> deleteRequestWithMethod(const std::string& path,
                                                        foundation::Error* error = nullptr) const;
    virtual std::optional<MNURLRequest> postRequestWithMethod(const std::string& path, const MNParameters& parameters,
                                                              const std::vector<MNFileDescriptor>& files,
                                                              std::uint64_t preferredContentType = MNContentTypeForm,
                                                              bool compressed = false,
                                                              foundation::Error* error = nullptr) const;
    std::optional<MNURLRequest> putRequestWithMethod(const std::string& path, const MNParameters& parameters,
                                                     const std::vector<MNFileDescriptor>& files,
                                                     std::uint64_t preferredContentType = MNContentTypeForm,
                                                     bool compressed = false, foundation::Error* error = nullptr) const;
    // An absolute address as a request; none when it does not parse or is not http(s).
    static std::optional<MNURLRequest> requestWithURL(const std::string& url, const std::string& httpMethod,
                                                      foundation::Error* error = nullptr);

    // Bodies.
    static std::string parameterText(const nlohmann::json& value);
    static std::string formEncodedPostBody(const MNParameters& parameters);
    // The boundary is "0xKhTmLbOuNdArY" unless a part holds it; none when a name, file name or
    // content type holds a line break or a double quote.
    static std::optional<std::string> multipartFormDataPostBody(const MNParameters& parameters,
                                                                const std::vector<MNFileDescriptor>& files,
                                                                std::string& boundary,
                                                                foundation::Error* error = nullptr);
    static std::string jsonPostBody(const MNParameters& parameters);
    static std::string gzipCompressed(const std::string& bytes);

    struct Shared;

protected:
    MNWebService();
    // A request that fails before it is sent: the failure comes on the main loop.
    std::shared_ptr<MNServiceTask> failedTask(std::uint64_t type, const foundation::Error& error, Failure failure);
    // The JSON content type of this variant's JSON bodies.
    virtual std::string jsonContentType() const { return "application/json"; }
    std::unique_ptr<Shared> shared_;
};
