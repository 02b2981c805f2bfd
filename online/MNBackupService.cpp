#include "online/MNBackupService.h"

MNBackupService& MNBackupService::sharedService() {
    static MNBackupService service;
    return service;
}

void MNBackupService::start() { started_ = true; }

void MNBackupService::stop() { started_ = false; }
