/*
 * Sends HTTP requests and sorts their outcomes into success and failure callbacks. The calls that
 * take a path or URL build a request, choose a Rule and fill in the handlers, then go through
 * send(), which starts the transfer and applies the Rule to the reply. A request that cannot be
 * built goes to failedTask() instead. Each transfer also counts towards the network activity
 * indicator: send() adds one and the transfer's end takes it away, with an epoch number keeping
 * transfers from before a reset out of the new count. One mutex guards both numbers.
 */
#include "online/MNFoundationWebService.h"

#include "model/DateFunctions.h"
#include "online/MNWebServiceTransfer.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Application.h"

namespace {

// Gives no date when the header is absent, so callers of the time checks must be ready for an
// empty result even after a successful reply.
foundation::OptionalDate serverDate(const MNHTTPResponse& response) {
    auto date = response.valueForHTTPHeaderField("Date");
    if (!date) return std::nullopt;
    return DateFromHTTPDateString(*date);
}

} // namespace

MNFoundationWebService::MNFoundationWebService() = default;

// The transfers end first: their end reaches the activity count of this object.
MNFoundationWebService::~MNFoundationWebService() { shared_.reset(); }

std::shared_ptr<MNServiceTask> MNFoundationWebService::send(const MNURLRequest& request, Rule rule, Handlers handlers,
                                                            std::uint64_t maxBytes,
                                                            const std::filesystem::path& extraAuthority) {
    MNTransferOptions options =
        MNTransferOptionsFor(limits(), rule == Rule::Download ? MNTransferLoad::Document : MNTransferLoad::Reply);
    options.head = rule == Rule::Head || rule == Rule::HeadAnyStatus;
    options.download = rule == Rule::Download;
    // Zero leaves options.maxBytes as it is, and a size given with another rule is ignored.
    if (maxBytes && (rule == Rule::Download || rule == Rule::Raw)) options.maxBytes = maxBytes;
    if (rule == Rule::Raw) {
        // The service names its own authority (a deployment's or a test's).
        if (!extraAuthority.empty()) options.trustedCAFile = extraAuthority;
    }

    // Counted before the start, so that the end callback cannot come ahead of its own count. The
    // epoch travels with the transfer so that popActivity can tell whether a reset happened in
    // between.
    const std::uint64_t epoch = pushActivity();
    auto delivery = [rule, handlers = std::move(handlers)](MNTransferResult& result) {
        if (result.error) {
            if (handlers.failure) handlers.failure(*result.error);
            return false;
        }
        const long status = result.response.statusCode;
        // The HTTP status becomes the error code, so a 404 under Rule::Data arrives as code 404 in
        // MNWebServiceErrorDomain.
        auto fail = [&](nlohmann::json info = nlohmann::json::object()) {
            if (handlers.failure) handlers.failure(foundation::Error(MNWebServiceErrorDomain, status, std::move(info)));
        };
        // Used when the status was accepted but the body did not parse; the status as a code would
        // then read like a success.
        auto unreadable = [&] {
            if (handlers.failure) handlers.failure(foundation::Error(MNWebServiceErrorDomain, MNWebServiceErrorUnreadableReply));
        };
        switch (rule) {
        case Rule::Data: {
            // Only 200 counts here; a 201 or 204 is a failure, whereas Rule::Upload takes 201 as
            // well.
            if (status != 200) {
                fail();
                break;
            }
            const auto reply = MNParsedReply(result.body);
            if (!reply) unreadable();
            else if (handlers.json) handlers.json(*reply);
            break;
        }
        case Rule::Upload: {
            // Parsed before the status is checked because a refusal may carry details: a 422 with
            // a JSON body fails with code 422 and the parsed body under "response". When the body
            // does not parse or is null, the error holds the status alone.
            const auto reply = MNParsedReply(result.body);
            if (status == 200 || status == 201) {
                if (!reply) unreadable();
                else if (handlers.json) handlers.json(*reply);
            } else if (reply && !reply->is_null()) {
                fail({{"response", *reply}});
            } else {
                fail();
            }
            break;
        }
        case Rule::Head:
            // A 405 (Method Not Allowed) is passed on as a response just like 200; a 403 or 404 is
            // a failure.
            if (status != 200 && status != 405) fail();
            else if (handlers.response) handlers.response(result.response);
            break;
        case Rule::HeadAnyStatus:
            if (handlers.response) handlers.response(result.response);
            break;
        case Rule::Download:
            if (status != 200) fail();
            else if (handlers.file) handlers.file(result.file);
            break;
        case Rule::Raw:
            // No status is a failure under this rule or HeadAnyStatus, so the completion has to
            // check the status itself if it matters.
            if (handlers.raw) handlers.raw(result.response, result.body);
            break;
        }
        return false;
    };
    auto transfer = shared_->engine.start(request, std::move(options), std::move(delivery),
                                          [this, epoch] { popActivity(epoch); });
    auto task = MNServiceTask::serviceTaskWithType(MNServiceTask::SessionTask);
    task->setContext(transfer);
    return task;
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::dataTaskWithRequest(const MNURLRequest& request,
                                                                           JSONCompletion completion, Failure failure) {
    // The braces fill Handlers in the order JSON, response, file, failure; a member added between
    // them would shift the callbacks. The raw handler is set by name in sendRawRequest.
    return send(request, Rule::Data, {std::move(completion), {}, {}, std::move(failure)});
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::sendRawRequest(const MNURLRequest& request,
                                                                      RawCompletion completion, Failure failure,
                                                                      std::uint64_t maxBytes,
                                                                      const std::filesystem::path& extraAuthority) {
    Handlers handlers;
    handlers.failure = std::move(failure);
    handlers.raw = std::move(completion);
    return send(request, Rule::Raw, std::move(handlers), maxBytes, extraAuthority);
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::uploadTaskWithRequest(const MNURLRequest& request,
                                                                             JSONCompletion completion, Failure failure) {
    return send(request, Rule::Upload, {std::move(completion), {}, {}, std::move(failure)});
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::get(const std::string& path, JSONCompletion completion,
                                                           Failure failure) {
    foundation::Error error;
    auto request = getRequestWithMethod(path, &error);
    // Without a request, send() is not reached: failedTask takes the error and the failure block,
    // and the caller still gets a task back.
    if (!request) return failedTask(MNServiceTask::SessionTask, error, std::move(failure));
    return dataTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::getWithURL(const std::string& url, JSONCompletion completion,
                                                                  Failure failure) {
    return getWithURL(url, MNHeaderFields{}, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::getWithURL(const std::string& url,
                                                                  const MNHeaderFields& additionalHeaders,
                                                                  JSONCompletion completion, Failure failure) {
    foundation::Error error;
    auto request = requestWithURL(url, "GET", &error);
    if (!request) return failedTask(MNServiceTask::SessionTask, error, std::move(failure));
    // A colon ends a field name, so it may not stand in one, while a value may hold it: the name
    // "X-A:b" is refused, the value "a:b" passes. One bad field refuses the whole request, not
    // just that field.
    for (const auto& [name, value] : additionalHeaders) {
        // A field that would add lines of its own is refused rather than sent.
        if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            return failedTask(MNServiceTask::SessionTask,
                              foundation::Error::withDescription(MNWebServiceErrorDomain, MNWebServiceErrorBadRequest,
                                                                 "A header field holds a line break."),
                              std::move(failure));
        }
        request->headers.emplace_back(name, value);
    }
    return dataTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::deletePath(const std::string& path, JSONCompletion completion,
                                                                  Failure failure) {
    foundation::Error error;
    auto request = deleteRequestWithMethod(path, &error);
    if (!request) return failedTask(MNServiceTask::SessionTask, error, std::move(failure));
    return dataTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::post(const std::string& path, const MNParameters& parameters,
                                                            const std::vector<MNFileDescriptor>& files,
                                                            std::uint64_t preferredContentType, bool compressed,
                                                            JSONCompletion completion, Failure failure) {
    foundation::Error error;
    auto request = postRequestWithMethod(path, parameters, files, preferredContentType, compressed, &error);
    if (!request) return failedTask(MNServiceTask::SessionTask, error, std::move(failure));
    // Goes by the upload rule, so 201 is a success and a parsed error body reaches the failure
    // block.
    return uploadTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::put(const std::string& path, const MNParameters& parameters,
                                                           const std::vector<MNFileDescriptor>& files,
                                                           std::uint64_t preferredContentType, bool compressed,
                                                           JSONCompletion completion, Failure failure) {
    foundation::Error error;
    auto request = putRequestWithMethod(path, parameters, files, preferredContentType, compressed, &error);
    if (!request) return failedTask(MNServiceTask::SessionTask, error, std::move(failure));
    return uploadTaskWithRequest(*request, std::move(completion), std::move(failure));
}

// Shared by both HEAD calls; the rule passed in decides which statuses are failures.
std::shared_ptr<MNServiceTask> MNFoundationWebService::head(const std::string& url, Rule rule,
                                                            ResponseCompletion completion, Failure failure) {
    foundation::Error error;
    auto request = requestWithURL(url, "HEAD", &error);
    if (!request) return failedTask(MNServiceTask::SessionTask, error, std::move(failure));
    return send(*request, rule, {{}, std::move(completion), {}, std::move(failure)});
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::headWithURL(const std::string& url, ResponseCompletion completion,
                                                                   Failure failure) {
    return head(url, Rule::Head, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::headIgnoringStatusCodeWithURL(const std::string& url,
                                                                                     ResponseCompletion completion,
                                                                                     Failure failure) {
    return head(url, Rule::HeadAnyStatus, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::downloadTaskWithURL(const std::string& url,
                                                                           FileCompletion completion, Failure failure,
                                                                           std::uint64_t maxBytes) {
    foundation::Error error;
    auto request = requestWithURL(url, "GET", &error);
    if (!request) return failedTask(MNServiceTask::SessionTask, error, std::move(failure));
    return send(*request, Rule::Download, {{}, {}, std::move(completion), std::move(failure)}, maxBytes);
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::getServerTime(DateCompletion completion, Failure failure) {
    // Always the production clock, whatever is installed; read now, so a deployment's
    // services.json applies.
    const std::string address = MNServiceConfiguration::productionConfiguration()->host() + "timecheck";
    // Any status will do, as only the Date header is read and an error reply can carry one too.
    return headIgnoringStatusCodeWithURL(
        address,
        [completion = std::move(completion)](const MNHTTPResponse& response) {
            if (completion) completion(serverDate(response));
        },
        std::move(failure));
}

std::shared_ptr<MNServiceTask> MNFoundationWebService::getS3ServerTime(DateCompletion completion, Failure failure) {
    // Falls back to the production configuration when none is installed. Unlike getServerTime,
    // this uses the stricter HEAD rule, so a 403 goes to the failure block even if it has a Date
    // header.
    auto installed = configuration();
    if (!installed) installed = MNServiceConfiguration::productionConfiguration();
    return headWithURL(
        installed->storageHost(),
        [completion = std::move(completion)](const MNHTTPResponse& response) {
            if (completion) completion(serverDate(response));
        },
        std::move(failure));
}

// The answer lies in which block is called: completion with the same url for 200 or 405, failure
// for other statuses and for transfer errors. A failure alone does not prove that the object is
// missing; the error's domain and code tell a 404 from a lost connection.
std::shared_ptr<MNServiceTask> MNFoundationWebService::checkIfS3ObjectExists(const std::string& url,
                                                                             URLCompletion completion, Failure failure) {
    return headWithURL(
        url,
        [url, completion = std::move(completion)](const MNHTTPResponse&) {
            if (completion) completion(url);
        },
        std::move(failure));
}

void MNFoundationWebService::stop() {
    // The reset that follows raises the epoch, so a cancelled transfer whose end is reported later
    // does not lower the count of requests started after stop().
    shared_->engine.cancelAll();
    resetNetworkActivity();
    refreshNetworkActivityIndicator();
}

std::uint64_t MNFoundationWebService::pushActivity() {
    std::uint64_t epoch;
    {
        foundation::MutexLock lock(activityMutex_);
        ++activity_;
        epoch = activityEpoch_;
    }
    // Called after the lock's scope has ended, as the refresh block takes the same mutex to read
    // the count.
    refreshNetworkActivityIndicator();
    return epoch;
}

// With epoch 4 and two requests running, a reset sets the count to 0 and the epoch to 5. One new
// request makes the count 1, and the two late ends, still carrying epoch 4, leave it at 1.
void MNFoundationWebService::popActivity(std::uint64_t epoch) {
    {
        foundation::MutexLock lock(activityMutex_);
        // A request from before a reset was no longer counted.
        if (epoch != activityEpoch_) return;
        // A popNetworkActivity without a matching push would otherwise take the count below zero.
        if (activity_ > 0) --activity_;
    }
    refreshNetworkActivityIndicator();
}

void MNFoundationWebService::pushNetworkActivity() { pushActivity(); }

void MNFoundationWebService::popNetworkActivity() {
    std::uint64_t epoch;
    {
        foundation::MutexLock lock(activityMutex_);
        // The caller has no epoch to give, so the present one is used. If a reset comes between
        // this lock and the one in popActivity, the pop does nothing.
        epoch = activityEpoch_;
    }
    popActivity(epoch);
}

// Setting the count to zero is not enough: without the new epoch, ends of earlier transfers would
// be taken off later requests.
void MNFoundationWebService::resetNetworkActivity() {
    foundation::MutexLock lock(activityMutex_);
    activity_ = 0;
    ++activityEpoch_;
}

std::int64_t MNFoundationWebService::networkActivityCount() const {
    foundation::MutexLock lock(activityMutex_);
    return activity_;
}

void MNFoundationWebService::refreshNetworkActivityIndicator() {
    foundation::dispatchMain([this] {
        // The count is read when the block runs, not when it was queued, so a block that runs late
        // shows the present state and not an outdated one.
        ui::Application::shared().setNetworkActivityIndicatorVisible(networkActivityCount() > 0);
    });
}
