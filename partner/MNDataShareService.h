#pragma once

// The partner-sharing service. For now only the change counter that the uploads read; the
// partner issue adds the rest of the service around it.
class MNDataShareService {
public:
    static MNDataShareService& sharedService();

    // While this installation shares its data with a partner, counts one more local change
    // (uploadDataRequestCount) and saves the defaults; otherwise nothing.
    void dataHasChanged();

    MNDataShareService(const MNDataShareService&) = delete;
    MNDataShareService& operator=(const MNDataShareService&) = delete;

private:
    MNDataShareService() = default;
};
