#pragma once

// The online backup of the database. So far its life cycle; the cloud-backup issue adds the
// backups, the service-version check and the reaction to the account status.
class MNBackupService {
public:
    static MNBackupService& sharedService();

    // A second start without stop does nothing.
    void start();
    void stop();
    bool started() const { return started_; }

    MNBackupService(const MNBackupService&) = delete;
    MNBackupService& operator=(const MNBackupService&) = delete;

private:
    MNBackupService() = default;
    bool started_ = false;
};
