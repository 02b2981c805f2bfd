/*
 * Carries out web service calls as single transfers on a shared engine and turns their results
 * into completion or failure callbacks. The calls that take a path or URL first build a request
 * and return a failed task if that does not work. The rest goes through send, which starts the
 * transfer and returns a task holding the cancellable request. Errors of the transfer itself go
 * straight to failure, while HTTP statuses are judged by the handler that each caller hands to
 * send, since the accepted ones differ by kind of request.
 */
#include "online/MNLegacyWebService.h"

#include "model/DateFunctions.h"
#include "model/UUIDString.h"
#include "online/MNWebServiceTransfer.h"
#include "platform/foundation/Folders.h"

namespace {

constexpr double kRequestTimeout = 30;
// The shorter limit of the two storage calls, getS3ServerTime and checkIfS3ObjectExists.
constexpr double kStorageTimeout = 10;

// The body's JSON to the completion; a body that is none is the server's failure.
void deliverJSON(const std::string& body, const MNWebService::JSONCompletion& completion,
                 const MNWebService::Failure& failure) {
    // Runs after the status has been accepted, so a 200 with an unreadable body still ends in
    // failure. Both callbacks are tested before use because calling an empty std::function throws.
    const auto reply = MNParsedReply(body);
    if (!reply) {
        if (failure) failure(foundation::Error(MNWebServiceErrorDomain, MNWebServiceErrorUnreadableReply));
    } else if (completion) {
        completion(*reply);
    }
}

} // namespace

// What the callers' handlers get to see of a finished transfer. It is filled in send, which keeps
// the engine's own result type out of them.
struct MNLegacyWebService::Reply {
    long status = 0;
    MNHTTPResponse response;
    std::string text;
    std::filesystem::path file;
};

namespace {

// The library's request: its callbacks go before it is stopped, so nothing is called after.
class LegacyRequest : public MNCancellable {
public:
    // Called for a transfer that ended without an error of its own, whatever its HTTP status.
    std::function<void(const MNTransferResult&)> onReply;
    MNWebService::Failure failure;
    // Null until the engine's start has returned, hence the test in cancel.
    std::shared_ptr<MNTransfer> transfer;

    // Also releases whatever the callbacks had captured.
    void clearCallbacks() {
        onReply = nullptr;
        failure = nullptr;
    }
    void cancel() override {
        // This order matters: if the engine still reports the cancelled transfer, the handler in
        // send finds both callbacks empty and calls nothing.
        clearCallbacks();
        if (transfer) transfer->cancel();
    }
};

} // namespace

MNLegacyWebService::MNLegacyWebService() = default;

std::shared_ptr<MNServiceTask> MNLegacyWebService::send(const MNURLRequest& request, double timeout, bool head,
                                                        const std::filesystem::path& downloadPath,
                                                        std::function<void(const Reply&)> onReply, Failure failure) {
    const MNWebServiceLimits limits = this->limits();
    MNTransferOptions options;
    options.dataTimeout = timeout;
    // The same value bounds both the wait for data and the whole transfer, so a download that
    // keeps moving still has to end within it.
    options.resourceTimeout = timeout;
    options.forbidReuse = true;
    options.head = head;
    options.trustedCAFile = limits.trustedCAFile;
    // An empty path means the reply is kept as text; a path turns the transfer into a download to
    // that file.
    options.download = !downloadPath.empty();
    options.downloadPath = downloadPath;
    // Downloads and replies held in memory have separate ceilings, both taken from the service's
    // limits.
    options.maxBytes = options.download ? limits.maxDownloadBytes : limits.maxReplyBytes;

    auto legacy = std::make_shared<LegacyRequest>();
    // Used for errors of the transfer. Callers that judge a status capture a second copy of
    // failure in their handler.
    legacy->failure = std::move(failure);
    legacy->onReply = [onReply = std::move(onReply)](const MNTransferResult& result) {
        Reply reply;
        reply.status = result.response.statusCode;
        reply.response = result.response;
        reply.text = result.body;
        reply.file = result.file;
        onReply(reply);
    };
    std::weak_ptr<LegacyRequest> weak = legacy;
    // The handler holds the request by shared pointer, so its callbacks outlive a caller that
    // drops the returned task.
    legacy->transfer = shared_->engine.start(request, std::move(options), [legacy](MNTransferResult& result) {
        // The callbacks are taken out first: a callback that cancels its own request is harmless.
        auto onReply = std::move(legacy->onReply);
        auto failure = std::move(legacy->failure);
        // A moved-from std::function is in an unspecified state, so both are set to null
        // explicitly.
        legacy->clearCallbacks();
        // The error is looked at before any status: a transfer that broke off never reaches the
        // status handlers.
        if (result.error) {
            if (failure) failure(*result.error);
        } else if (onReply) {
            onReply(result);
        }
        // The library leaves downloads where it put them.
        return true;
    });
    auto task = MNServiceTask::serviceTaskWithType(MNServiceTask::LegacyRequest);
    // Links the caller's task to the request whose cancel drops the callbacks and stops the
    // transfer.
    task->setContext(legacy);
    return task;
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::dataTaskWithRequest(const MNURLRequest& request,
                                                                       JSONCompletion completion, Failure failure) {
    // failure is copied into the handler and passed again as the last argument. Both copies are
    // needed, one for a bad status and one for a broken transfer, so neither may be moved from.
    return send(request, kRequestTimeout, false, {},
                [completion = std::move(completion), failure](const Reply& reply) {
                    // Only 200 counts here: a GET answered with 201 ends in failure with the error
                    // code 201.
                    if (reply.status != 200) {
                        if (failure) failure(foundation::Error(MNWebServiceErrorDomain, reply.status));
                    } else {
                        deliverJSON(reply.text, completion, failure);
                    }
                },
                failure);
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::uploadTaskWithRequest(const MNURLRequest& request,
                                                                         JSONCompletion completion, Failure failure) {
    return send(request, kRequestTimeout, false, {},
                [completion = std::move(completion), failure](const Reply& reply) {
                    // A created resource is a success as well, so 201 passes; a 204 still fails
                    // with code 204.
                    if (reply.status != 200 && reply.status != 201) {
                        if (failure) failure(foundation::Error(MNWebServiceErrorDomain, reply.status));
                    } else {
                        deliverJSON(reply.text, completion, failure);
                    }
                },
                failure);
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::get(const std::string& path, JSONCompletion completion,
                                                       Failure failure) {
    foundation::Error error;
    auto request = getRequestWithMethod(path, &error);
    // The error filled in by the request builder is passed on, and the caller gets a task here
    // too.
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return dataTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::getWithURL(const std::string& url, JSONCompletion completion,
                                                              Failure failure) {
    foundation::Error error;
    // Takes a complete address, where get takes a path.
    auto request = requestWithURL(url, "GET", &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return dataTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::deletePath(const std::string& path, JSONCompletion completion,
                                                              Failure failure) {
    foundation::Error error;
    auto request = deleteRequestWithMethod(path, &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return dataTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::post(const std::string& path, const MNParameters& parameters,
                                                        const std::vector<MNFileDescriptor>& files,
                                                        std::uint64_t preferredContentType, bool compressed,
                                                        JSONCompletion completion, Failure failure) {
    if (compressed) return MNWebService::post(path, parameters, files, preferredContentType, true, {}, std::move(failure));
    foundation::Error error;
    // Only uncompressed bodies get this far, so the flag is fixed to false.
    auto request = postRequestWithMethod(path, parameters, files, preferredContentType, false, &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return uploadTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::put(const std::string& path, const MNParameters& parameters,
                                                       const std::vector<MNFileDescriptor>& files,
                                                       std::uint64_t preferredContentType, bool compressed,
                                                       JSONCompletion completion, Failure failure) {
    if (compressed) return MNWebService::put(path, parameters, files, preferredContentType, true, {}, std::move(failure));
    foundation::Error error;
    auto request = putRequestWithMethod(path, parameters, files, preferredContentType, false, &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return uploadTaskWithRequest(*request, std::move(completion), std::move(failure));
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::headWithURL(const std::string& url, ResponseCompletion completion,
                                                               Failure failure) {
    foundation::Error error;
    auto request = requestWithURL(url, "HEAD", &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return send(*request, kRequestTimeout, true, {},
                [completion = std::move(completion), failure](const Reply& reply) {
                    // 405 means that the server answered but does not allow HEAD on this address,
                    // which is accepted as a reply. A 404 goes to failure.
                    if (reply.status != 200 && reply.status != 405) {
                        if (failure) failure(foundation::Error(MNWebServiceErrorDomain, reply.status));
                    } else if (completion) {
                        // The library answers with the reply's text alone.
                        MNHTTPResponse text;
                        // Status and headers keep their default values, so the completion cannot
                        // tell a 200 from a 405.
                        text.text = reply.text;
                        completion(text);
                    }
                },
                failure);
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::downloadTaskWithURL(const std::string& url, FileCompletion completion,
                                                                       Failure failure, std::uint64_t) {
    foundation::Error error;
    auto request = requestWithURL(url, "GET", &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    // A fresh UUID for each download keeps simultaneous ones from writing to the same temporary
    // file.
    const auto destination = foundation::Folders::temporary() / stringWithNewUUID();
    return send(*request, kRequestTimeout, false, destination,
                [completion = std::move(completion), failure](const Reply& reply) {
                    if (reply.status != 200) {
                        std::error_code ec;
                        // The body of an error page has been downloaded like any other, so it is
                        // deleted before the failure is reported. The error_code form does not
                        // throw when the removal fails, so failure is still called.
                        std::filesystem::remove(reply.file, ec);
                        if (failure) failure(foundation::Error(MNWebServiceErrorDomain, reply.status));
                    } else if (completion) {
                        // The file stays in the temporary folder; from here on the receiver has to
                        // move or delete it.
                        completion(reply.file);
                    }
                },
                failure);
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::getS3ServerTime(DateCompletion completion, Failure failure) {
    auto installed = configuration();
    // Without an installed configuration the production one supplies the storage host.
    if (!installed) installed = MNServiceConfiguration::productionConfiguration();
    std::string address = installed->storageHost();
    if (address.rfind("https://", 0) == 0) address = "http://" + address.substr(8);
    foundation::Error error;
    auto request = requestWithURL(address, "HEAD", &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return send(*request, kStorageTimeout, true, {},
                [completion = std::move(completion)](const Reply& reply) {
                    // The status is not tested, because an error reply can carry a Date header
                    // too. A missing header gives the completion an empty date and does not call
                    // failure.
                    if (!completion) return;
                    auto date = reply.response.valueForHTTPHeaderField("Date");
                    completion(date ? DateFromHTTPDateString(*date) : std::nullopt);
                },
                std::move(failure));
}

std::shared_ptr<MNServiceTask> MNLegacyWebService::checkIfS3ObjectExists(const std::string& url,
                                                                         URLCompletion completion, Failure failure) {
    foundation::Error error;
    auto request = requestWithURL(url, "HEAD", &error);
    if (!request) return failedTask(MNServiceTask::LegacyRequest, error, std::move(failure));
    return send(*request, kStorageTimeout, true, {},
                [url, completion = std::move(completion), failure](const Reply& reply) {
                    // Stricter than headWithURL: a 405 says nothing about the object, so it fails
                    // here. A missing object is reported as a failure carrying its status, such as
                    // 404, and not through the completion.
                    if (reply.status != 200) {
                        if (failure) failure(foundation::Error(MNWebServiceErrorDomain, reply.status));
                    } else if (completion) {
                        // Hands back the address exactly as the caller gave it, from the copy kept
                        // in the handler.
                        completion(url);
                    }
                },
                failure);
}
