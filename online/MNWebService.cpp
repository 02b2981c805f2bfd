/*
 * Turns a path, parameters and files into an HTTP request, and holds what the service variants
 * have in common. A builder joins the configured host and the path, checks the address, then adds
 * a body and the headers that describe it; builders send nothing themselves. Configuration and
 * limits live in one shared block and are read and replaced under its mutex, and transfers go to
 * the engine in that same block. The shared service is made on first use, its variant picked by
 * the system version. A request kind that a variant does not override ends in a task that fails as
 * unsupported.
 */
#include "online/MNWebService.h"

#include <curl/curl.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <mutex>
#include <random>

#include "model/Environment.h"
#include "model/TextFunctions.h"
#include "online/MNFoundationWebService.h"
#include "online/MNLegacyWebService.h"
#include "online/MNWebServiceTransfer.h"
#include "platform/foundation/JsonText.h"

namespace {

constexpr const char* kBoundary = "0xKhTmLbOuNdArY";

// The sizes are compared first because this form of std::equal reads as many characters from b as
// a holds. The casts matter: std::tolower is undefined for a negative char, which a byte above 127
// can be.
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

std::optional<std::string> headerValue(const MNHeaderFields& headers, const std::string& name) {
    // The first match wins when a field occurs more than once, so "content-type" finds the first
    // "Content-Type". An absent field gives no value, which differs from a field that is present
    // but empty.
    for (const auto& [key, value] : headers)
        if (sameIgnoringCase(key, name)) return value;
    return std::nullopt;
}

// A text that would end its header line, or its quoted name, early.
bool breaksHeader(const std::string& text) { return text.find_first_of("\r\n\"") != std::string::npos; }

// The code is the negative MNWebServiceErrorBadRequest, so it cannot be mistaken for an HTTP
// status in the same error domain.
foundation::Error badRequest(const std::string& description) {
    return foundation::Error::withDescription(MNWebServiceErrorDomain, MNWebServiceErrorBadRequest, description);
}

// Builders take the error pointer as optional; a null one drops the description, and the caller
// still sees the empty result.
void setError(foundation::Error* out, foundation::Error error) {
    if (out) *out = std::move(error);
}

// Keeps the usual boundary as a prefix and adds "-" and 32 hex digits. The remainder by 16 stays
// within 0 to 15, so the terminating null of the digits array is never picked.
std::string randomBoundary() {
    static const char digits[] = "0123456789abcdef";
    std::random_device device;
    std::string boundary = std::string(kBoundary) + "-";
    for (int i = 0; i < 32; ++i) boundary += digits[device() % 16];
    return boundary;
}

} // namespace

std::optional<std::string> MNURLRequest::valueForHTTPHeaderField(const std::string& name) const {
    return headerValue(headers, name);
}

std::optional<std::string> MNHTTPResponse::valueForHTTPHeaderField(const std::string& name) const {
    return headerValue(headers, name);
}

namespace {
// A second way to the shared service, kept apart from the function-local static so that it can be
// read without setting off the creation. It is null until sharedService() has run once, and atomic
// because that may happen on another thread.
std::atomic<MNWebService*> sharedMade{nullptr};
}

MNWebService& MNWebService::sharedService() {
    // The language runs this initializer once, and threads that arrive meanwhile wait for it. The
    // pointer is published inside it, so it is set before any caller gets the reference.
    static std::unique_ptr<MNWebService> service = [] {
        auto made = makeForThisDevice();
        sharedMade = made.get();
        return made;
    }();
    return *service;
}

MNWebService* MNWebService::sharedServiceIfMade() { return sharedMade.load(); }

// Takes the copies that the destructor puts back. Reading them through sharedService() makes the
// service if nothing has used it yet.
MNScopedWebServiceSettings::MNScopedWebServiceSettings()
    : configuration_(MNWebService::sharedService().configuration()), limits_(MNWebService::sharedService().limits()) {}

MNScopedWebServiceSettings::MNScopedWebServiceSettings(std::shared_ptr<MNServiceConfiguration> configuration)
    : MNScopedWebServiceSettings() {
    // The delegated constructor has already saved the former configuration by now. Installing the
    // new one first would save that instead, and the destructor would restore the wrong one.
    MNWebService::sharedService().setConfiguration(std::move(configuration));
}

// Puts back both settings, also when only one was changed. Nested holders must therefore end in
// reverse order of their creation, as scopes do, or an older holder's values come back last.
MNScopedWebServiceSettings::~MNScopedWebServiceSettings() {
    MNWebService::sharedService().setConfiguration(std::move(configuration_));
    MNWebService::sharedService().setLimits(std::move(limits_));
}

std::unique_ptr<MNWebService> MNWebService::makeForThisDevice() {
    if (IsSystemVersion7OrLater()) return std::make_unique<MNFoundationWebService>();
    return std::make_unique<MNLegacyWebService>();
}

// Shared is only declared in the header. The constructor and the destructor are defined here,
// where the type is complete, because the unique_ptr needs that to delete it.
MNWebService::MNWebService() : shared_(std::make_unique<Shared>()) {}

MNWebService::~MNWebService() = default;

std::shared_ptr<MNServiceConfiguration> MNWebService::configuration() const {
    // The caller gets its own shared_ptr, so the configuration it reads stays alive even if
    // another thread installs a new one right after the lock is released.
    foundation::MutexLock lock(shared_->mutex);
    return shared_->configuration;
}

void MNWebService::setConfiguration(std::shared_ptr<MNServiceConfiguration> configuration) {
    foundation::MutexLock lock(shared_->mutex);
    shared_->configuration = std::move(configuration);
}

MNWebServiceLimits MNWebService::limits() const {
    // The limits are copied whole under the lock, so a caller never sees half of a change; it also
    // does not see later ones.
    foundation::MutexLock lock(shared_->mutex);
    return shared_->limits;
}

void MNWebService::setLimits(MNWebServiceLimits limits) {
    foundation::MutexLock lock(shared_->mutex);
    shared_->limits = std::move(limits);
}

std::shared_ptr<MNTransfer> MNWebService::startTransfer(MNURLRequest request, MNTransferOptions options,
                                                        std::function<bool(MNTransferResult& result)> delivery,
                                                        std::function<void()> ended) {
    return shared_->engine.start(std::move(request), std::move(options), std::move(delivery), std::move(ended));
}

MNTransferResult MNWebService::performTransfer(MNURLRequest request, MNTransferOptions options) {
    return shared_->engine.perform(std::move(request), std::move(options));
}

void MNWebService::endAllRequests() { MNTransferEngine::closeAll(); }

std::shared_ptr<MNServiceTask> MNWebService::failedTask(std::uint64_t type, const foundation::Error& error,
                                                        Failure failure) {
    // The failure is not called here but handed to the engine as the delivery, which passes the
    // error back in the result. An empty failure is allowed and skipped.
    auto transfer = shared_->engine.fail(error, [failure = std::move(failure)](MNTransferResult& result) {
        if (failure) failure(*result.error);
        return false;
    });
    auto task = MNServiceTask::serviceTaskWithType(type);
    // The task carries the transfer as its context, as the link from what the caller holds to the
    // pending failure.
    task->setContext(transfer);
    return task;
}

namespace {
// The shared answer of the default request methods below. They drop the completion and use only
// the failure, so a variant has to override a method to offer it.
foundation::Error notOffered() {
    return foundation::Error::withDescription(URLErrorDomain, URLErrorUnsupportedURL,
                                              "This request is not offered by this web service.");
}
} // namespace

std::shared_ptr<MNServiceTask> MNWebService::sendRawRequest(const MNURLRequest&, RawCompletion, Failure failure,
                                                            std::uint64_t, const std::filesystem::path&) {
    return failedTask(MNServiceTask::LegacyRequest, notOffered(), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::getWithURL(const std::string&, const MNHeaderFields&, JSONCompletion,
                                                        Failure failure) {
    return failedTask(MNServiceTask::LegacyRequest, notOffered(), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::headIgnoringStatusCodeWithURL(const std::string&, ResponseCompletion,
                                                                           Failure failure) {
    return failedTask(MNServiceTask::LegacyRequest, notOffered(), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::getServerTime(DateCompletion, Failure failure) {
    return failedTask(MNServiceTask::LegacyRequest, notOffered(), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::post(const std::string& path, const MNParameters& parameters,
                                                  const std::vector<MNFileDescriptor>& files, JSONCompletion completion,
                                                  Failure failure) {
    // The short forms fill in defaults and end in the virtual overload with the `compressed` flag,
    // so a variant overrides only that one. An override in a derived class hides the short forms
    // there unless they are called through the base or brought in with a using declaration.
    return post(path, parameters, files, MNContentTypeForm, false, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::post(const std::string& path, const MNParameters& parameters,
                                                  const std::vector<MNFileDescriptor>& files,
                                                  std::uint64_t preferredContentType, JSONCompletion completion,
                                                  Failure failure) {
    return post(path, parameters, files, preferredContentType, false, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::post(const std::string&, const MNParameters&,
                                                  const std::vector<MNFileDescriptor>&, std::uint64_t, bool,
                                                  JSONCompletion, Failure failure) {
    return failedTask(MNServiceTask::LegacyRequest, notOffered(), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::put(const std::string& path, const MNParameters& parameters,
                                                 const std::vector<MNFileDescriptor>& files, JSONCompletion completion,
                                                 Failure failure) {
    // The same chain as for POST: form body, not compressed, then the virtual overload decides.
    return put(path, parameters, files, MNContentTypeForm, false, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::put(const std::string& path, const MNParameters& parameters,
                                                 const std::vector<MNFileDescriptor>& files,
                                                 std::uint64_t preferredContentType, JSONCompletion completion,
                                                 Failure failure) {
    return put(path, parameters, files, preferredContentType, false, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNWebService::put(const std::string&, const MNParameters&,
                                                 const std::vector<MNFileDescriptor>&, std::uint64_t, bool,
                                                 JSONCompletion, Failure failure) {
    return failedTask(MNServiceTask::LegacyRequest, notOffered(), std::move(failure));
}

// Builders.

std::string MNWebService::urlWithMethod(const std::string& path) const {
    // One copy of the configuration serves both the null check and the host. The parts are joined
    // as they stand, with no slash added or removed. With no configuration the path is left alone,
    // and an ordinary relative path then fails to parse in requestWithURL.
    auto installed = configuration();
    return (installed ? installed->host() : std::string()) + path;
}

std::optional<MNURLRequest> MNWebService::requestWithURL(const std::string& url, const std::string& httpMethod,
                                                         foundation::Error* error) {
    // A placeholder address fails when sent (see MNReservedInvalidHost).
    if (!MNReservedInvalidHost(url).empty()) {
        // This branch returns before the parser sees the address, so such a request is built
        // successfully and its failure comes through the normal failure path.
        MNURLRequest request;
        request.method = httpMethod;
        request.url = url;
        return request;
    }
    // The parser only judges the address; the request keeps the caller's text unchanged. The
    // handle is owned here and has to be released on each way out.
    CURLU* parsed = curl_url();
    if (!parsed) {
        setError(error, foundation::Error::withDescription(URLErrorDomain, URLErrorUnknown, "The request could not be made."));
        return std::nullopt;
    }
    // Problems are collected rather than returned at once, so that the single cleanup below runs
    // for good and bad addresses alike.
    std::optional<foundation::Error> problem;
    // With flags 0 libcurl guesses no scheme, so an address without one is refused here, as is a
    // scheme libcurl does not support.
    if (curl_url_set(parsed, CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) {
        problem = foundation::Error::withDescription(URLErrorDomain, URLErrorBadURL, "The address \"" + url + "\" is not a web address.");
    } else {
        char* scheme = nullptr;
        curl_url_get(parsed, CURLUPART_SCHEME, &scheme, 0);
        // The text is copied before libcurl's own string is freed. A missing scheme becomes an
        // empty text, which the check below refuses.
        const std::string s = scheme ? scheme : "";
        curl_free(scheme);
        if (s != "http" && s != "https")
            problem = foundation::Error::withDescription(URLErrorDomain, URLErrorUnsupportedURL,
                                                         "Only http and https addresses are requested.");
    }
    curl_url_cleanup(parsed);
    if (problem) {
        setError(error, *problem);
        return std::nullopt;
    }
    MNURLRequest request;
    request.method = httpMethod;
    request.url = url;
    return request;
}

std::optional<MNURLRequest> MNWebService::requestWithMethod(const std::string& path, const std::string& httpMethod,
                                                            foundation::Error* error) const {
    // The comparison is exact, so "get" is refused. HEAD is not in the list either; requestWithURL
    // does not check the method, so it can build one.
    if (httpMethod != "GET" && httpMethod != "POST" && httpMethod != "PUT" && httpMethod != "DELETE") {
        setError(error, badRequest("The method \"" + httpMethod + "\" is not sent."));
        return std::nullopt;
    }
    return requestWithURL(urlWithMethod(path), httpMethod, error);
}

std::optional<MNURLRequest> MNWebService::getRequestWithMethod(const std::string& path, foundation::Error* error) const {
    return requestWithMethod(path, "GET", error);
}

std::optional<MNURLRequest> MNWebService::deleteRequestWithMethod(const std::string& path,
                                                                  foundation::Error* error) const {
    return requestWithMethod(path, "DELETE", error);
}

std::optional<MNURLRequest> MNWebService::postRequestWithMethod(const std::string& path, const MNParameters& parameters,
                                                                const std::vector<MNFileDescriptor>& files,
                                                                std::uint64_t preferredContentType, bool compressed,
                                                                foundation::Error* error) const {
    auto request = requestWithMethod(path, "POST", error);
    if (!request) return std::nullopt;
    // Files decide first: with any file the body is multipart, even when JSON was asked for.
    // Otherwise only MNContentTypeJSON gives JSON, and every other value gives the form body.
    if (!files.empty()) {
        std::string boundary;
        auto body = multipartFormDataPostBody(parameters, files, boundary, error);
        if (!body) return std::nullopt;
        // The header can only be written after the body, since the body builder picks the boundary
        // and both must name the same one.
        request->headers.emplace_back("Content-Type", "multipart/form-data; charset=utf-8; boundary=" + boundary);
        request->body = std::move(*body);
    } else if (preferredContentType != MNContentTypeJSON) {
        request->headers.emplace_back("Content-Type", "application/x-www-form-urlencoded; charset=utf-8");
        request->body = formEncodedPostBody(parameters);
    } else {
        // The type comes from a virtual method, so a variant can name its own without building the
        // body again.
        request->headers.emplace_back("Content-Type", jsonContentType());
        request->body = jsonPostBody(parameters);
    }
    // Compression comes last, on the finished body. Content-Type still names what is inside, and
    // Content-Encoding tells the server to unpack it first.
    if (compressed) {
        request->body = gzipCompressed(request->body);
        request->headers.emplace_back("Content-Encoding", "gzip");
    }
    return request;
}

std::optional<MNURLRequest> MNWebService::putRequestWithMethod(const std::string& path, const MNParameters& parameters,
                                                               const std::vector<MNFileDescriptor>& files,
                                                               std::uint64_t preferredContentType, bool compressed,
                                                               foundation::Error* error) const {
    // The call is virtual, so a variant that changes how POST requests are built changes PUT with
    // it. Only the method differs.
    auto request = postRequestWithMethod(path, parameters, files, preferredContentType, compressed, error);
    if (request) request->method = "PUT";
    return request;
}

// Bodies.

std::string MNWebService::parameterText(const nlohmann::json& value) {
    // Strings are taken out first because the JSON writer would put quotes around them. So "a b"
    // stays a b, true becomes 1, and null becomes an empty text, sent as a field with no value.
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "1" : "0";
    if (value.is_null()) return "";
    // Numbers in the JSON writer's form: decimal, a point, whatever the locale.
    return foundation::jsonForReaders(value);
}

std::string MNWebService::formEncodedPostBody(const MNParameters& parameters) {
    std::string body;
    // Parameters a=1 and b=true give "a=1&b=1&", and the last "&" is then removed. A repeated key
    // is sent each time, in order. With no parameters the body is empty, and pop_back on an empty
    // string would be undefined, hence the check.
    for (const auto& [key, value] : parameters)
        body += URLEscapedString(key) + "=" + URLEscapedString(parameterText(value)) + "&";
    if (!body.empty()) body.pop_back();
    return body;
}

std::optional<std::string> MNWebService::multipartFormDataPostBody(const MNParameters& parameters,
                                                                   const std::vector<MNFileDescriptor>& files,
                                                                   std::string& boundary, foundation::Error* error) {
    // The texts are made once and used twice, for the boundary search and for the body; values[i]
    // belongs to parameters[i].
    std::vector<std::string> values;
    for (const auto& [key, value] : parameters) {
        if (breaksHeader(key)) {
            setError(error, badRequest("A form field name holds a line break or a double quote."));
            return std::nullopt;
        }
        values.push_back(parameterText(value));
    }
    // These three texts go into header lines as they are, without escaping, so they are checked
    // before anything is written. The boundary is not set when a request is refused.
    for (const auto& file : files) {
        if (breaksHeader(file.key) || breaksHeader(file.fileName) || breaksHeader(file.contentType)) {
            setError(error, badRequest("A file's field name, file name or type holds a line break or a double quote."));
            return std::nullopt;
        }
    }
    // A part that holds the boundary would end early there: such a body gets one of its own.
    auto holds = [&](const std::string& candidate) {
        for (const auto& value : values)
            if (value.find(candidate) != std::string::npos) return true;
        for (const auto& file : files)
            if (file.data.find(candidate) != std::string::npos) return true;
        return false;
    };
    // The fixed boundary is kept unless a value or a file's bytes contain it. A replacement is
    // searched for in the same way, so the loop ends only with one that no part holds.
    boundary = kBoundary;
    while (holds(boundary)) boundary = randomBoundary();

    std::string body = "--" + boundary + "\r\n";
    // The line break before the dashes belongs to the delimiter and not to the part before it, so
    // values and file bytes arrive without an extra line end.
    const std::string separator = "\r\n--" + boundary + "\r\n";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        // The first line break ends the header line and the second is the empty line that ends the
        // part's headers.
        body += "Content-Disposition: form-data; name=\"" + parameters[i].first + "\"\r\n\r\n";
        body += values[i];
        // A separator is written only when another part follows. With two parameters and one file,
        // both parameters get one, the second because files is not empty; the file gets none, and
        // the closing delimiter follows it.
        if (i + 1 < parameters.size() || !files.empty()) body += separator;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& file = files[i];
        body += "Content-Disposition: form-data; name=\"" + file.key + "\"; filename=\"" + file.fileName + "\"\r\n";
        body += "Content-Type: " + file.contentType + "\r\n\r\n";
        body += file.data;
        if (i + 1 < files.size()) body += separator;
    }
    // The two dashes after the boundary mark the end of the whole body.
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

std::string MNWebService::jsonPostBody(const MNParameters& parameters) {
    // The ordered type keeps the parameters' order, and starting from an explicit object gives {}
    // rather than null when there are none. A repeated key keeps its first place but takes the
    // last value: a=1, b=2, a=3 gives a 3, then b 2. The form body would send both.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [key, value] : parameters) object[key] = value;
    // A server reads UTF-8 only; a text from a file from elsewhere may be none.
    return foundation::orderedJsonForReaders(object);
}

std::string MNWebService::gzipCompressed(const std::string& bytes) {
    // Zero-filled because zlib reads the allocator fields during initialization, and null there
    // selects its own allocator.
    z_stream stream{};
    // 15 window bits plus 16: a gzip header and trailer around the deflate data.
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // deflateBound gives the largest size a single pass can need with these settings, so one
    // deflate call with Z_FINISH can complete without a loop.
    std::string out(deflateBound(&stream, bytes.size()) + 32, '\0');
    // zlib's input pointer is not const by default, but deflate only reads from it.
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    stream.avail_in = static_cast<uInt>(bytes.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    // Cuts the buffer from its upper bound to the bytes actually written.
    out.resize(stream.total_out);
    deflateEnd(&stream);
    // An empty result means failure only: even empty input gives a gzip header and trailer.
    return result == Z_STREAM_END ? out : std::string();
}
