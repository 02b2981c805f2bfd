#pragma once
#include <memory>

// Posted after a partner's copy was restored into the store (companion side).
inline constexpr const char* MNCompanionRestoredDataNotification = "MNCompanionRestoredDataNotification";

// The partner-sharing service. For now only the change counter that the uploads read; the
// partner issue adds the rest of the service around it.
class MNDataShareService {
public:
    static MNDataShareService& sharedService();

    // While this installation shares its data with a partner, counts one more local change
    // (uploadDataRequestCount) and saves the defaults; otherwise nothing.
    virtual void dataHasChanged();

    // Companion side: a partner's copy was ever restored into the store (its name is kept under
    // lastSharedDataRestoredName).
    bool hasEverRestoredSharedData() const;

    // Life cycle (MNDataShareServiceLife.cpp): a second start without stop does nothing.
    virtual void start();
    virtual void stop();
    bool started() const { return started_; }

    MNDataShareService(const MNDataShareService&) = delete;
    MNDataShareService& operator=(const MNDataShareService&) = delete;

    // ---- Stand-in for tests ----
    // Puts a stand-in (a recording double) in place of the shared service; none restores it.
    static void setSharedServiceForTesting(std::shared_ptr<MNDataShareService> service);
    virtual ~MNDataShareService() = default;

protected:
    MNDataShareService() = default;

private:
    bool started_ = false;
};
