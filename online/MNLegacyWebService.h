#pragma once
#include "online/MNWebService.h"

// The web-service variant for old foundation versions (993 and lower): a small request library
// of its own. Every request has 30 s in all and a connection of its own; tasks are of type 0
// and their cancel clears the callbacks before it stops the request. Its replies: failures
// carry no reply ("response"); HEAD gives the reply's text; the storage clock is read over
// plain http within 10 s whatever the status; downloads go to the temporary folder under a new
// UUID name and stay there. stop() does nothing and nothing is counted. It does not offer the
// additional headers, the status-ignoring HEAD, the server time or compressed bodies: those
// fail at once.
class MNLegacyWebService : public MNWebService {
public:
    MNLegacyWebService();

    using MNWebService::post;
    using MNWebService::put;
    using MNWebService::getWithURL;

    std::shared_ptr<MNServiceTask> get(const std::string& path, JSONCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> getWithURL(const std::string& url, JSONCompletion completion,
                                              Failure failure) override;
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
    std::shared_ptr<MNServiceTask> downloadTaskWithURL(const std::string& url, FileCompletion completion,
                                                       Failure failure, std::uint64_t maxBytes = 0) override;
    std::shared_ptr<MNServiceTask> getS3ServerTime(DateCompletion completion, Failure failure) override;
    std::shared_ptr<MNServiceTask> checkIfS3ObjectExists(const std::string& url, URLCompletion completion,
                                                         Failure failure) override;

    std::shared_ptr<MNServiceTask> dataTaskWithRequest(const MNURLRequest& request, JSONCompletion completion,
                                                       Failure failure);
    std::shared_ptr<MNServiceTask> uploadTaskWithRequest(const MNURLRequest& request, JSONCompletion completion,
                                                         Failure failure);

protected:
    std::string jsonContentType() const override { return "application/json; encoding=utf-8"; }

private:
    struct Reply;
    std::shared_ptr<MNServiceTask> send(const MNURLRequest& request, double timeout, bool head,
                                        const std::filesystem::path& downloadPath,
                                        std::function<void(const Reply&)> onReply, Failure failure);
};
