#pragma once
#include <cstdint>

#include "online/MNWebService.h"
#include "platform/foundation/Mutex.h"

struct MNTransferResult;

// The web-service variant in use on every supported system. Its replies follow one table:
// GET, DELETE and downloads succeed on 200; POST and PUT on 200 and 201, and their failures
// carry the parsed reply under "response"; HEAD succeeds on 200 and 405, or on any status when
// told to ignore it. Each request counts in the network activity while it runs.
class MNFoundationWebService : public MNWebService {
public:
    MNFoundationWebService();
    ~MNFoundationWebService() override;

    using MNWebService::post;
    using MNWebService::put;
    using MNWebService::getWithURL;

    std::shared_ptr<MNServiceTask> get(const std::string& path, JSONCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> getWithURL(const std::string& url, JSONCompletion completion,
                                              Failure failure) override;
    std::shared_ptr<MNServiceTask> getWithURL(const std::string& url, const MNHeaderFields& additionalHeaders,
                                              JSONCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> deletePath(const std::string& path, JSONCompletion completion,
                                              Failure failure) override;
    std::shared_ptr<MNServiceTask> post(const std::string& path, const MNParameters& parameters,
                                        const std::vector<MNFileDescriptor>& files, std::uint64_t preferredContentType,
                                        bool compressed, JSONCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> put(const std::string& path, const MNParameters& parameters,
                                       const std::vector<MNFileDescriptor>& files, std::uint64_t preferredContentType,
                                       bool compressed, JSONCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> headWithURL(const std::string& url, ResponseCompletion completion,
                                               Failure failure) override;
    std::shared_ptr<MNServiceTask> headIgnoringStatusCodeWithURL(const std::string& url, ResponseCompletion completion,
                                                                 Failure failure) override;
    std::shared_ptr<MNServiceTask> downloadTaskWithURL(const std::string& url, FileCompletion completion,
                                                       Failure failure, std::uint64_t maxBytes = 0) override;
    std::shared_ptr<MNServiceTask> getServerTime(DateCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> getS3ServerTime(DateCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> checkIfS3ObjectExists(const std::string& url, URLCompletion completion,
                                                         Failure failure) override;

    // Senders of built requests: a data task (GET, DELETE) and an upload task (POST, PUT).
    std::shared_ptr<MNServiceTask> dataTaskWithRequest(const MNURLRequest& request, JSONCompletion completion,
                                                       Failure failure);
    std::shared_ptr<MNServiceTask> uploadTaskWithRequest(const MNURLRequest& request, JSONCompletion completion,
                                                         Failure failure);

    std::shared_ptr<MNServiceTask> sendRawRequest(const MNURLRequest& request, RawCompletion completion,
                                                  Failure failure, std::uint64_t maxBytes = 0,
                                                  const std::filesystem::path& extraAuthority = {}) override;

    // Cancels every running request and sets the count to 0 at once.
    void stop() override;

    // The activity count; the indicator shows while it is above 0. pop never goes below 0;
    // reset sets 0 and leaves the indicator alone. A request that was running at a reset no
    // longer counts.
    std::int64_t networkActivityCount() const override;
    void pushNetworkActivity();
    void popNetworkActivity();
    void resetNetworkActivity();
    void refreshNetworkActivityIndicator();

private:
    enum class Rule { Data, Upload, Head, HeadAnyStatus, Download, Raw };
    struct Handlers {
        JSONCompletion json;
        ResponseCompletion response;
        FileCompletion file;
        Failure failure;
        RawCompletion raw = {};
    };
    std::shared_ptr<MNServiceTask> send(const MNURLRequest& request, Rule rule, Handlers handlers,
                                        std::uint64_t maxBytes = 0, const std::filesystem::path& extraAuthority = {});
    std::shared_ptr<MNServiceTask> head(const std::string& url, Rule rule, ResponseCompletion completion, Failure failure);
    std::uint64_t pushActivity();
    void popActivity(std::uint64_t epoch);

    mutable foundation::Mutex activityMutex_;
    std::int64_t activity_ GUARDED_BY(activityMutex_) = 0;
    std::uint64_t activityEpoch_ GUARDED_BY(activityMutex_) = 0;
};
