#include "partner/MNRealTimeService.h"

MNRealTimeService& MNRealTimeService::sharedService() {
    static MNRealTimeService service;
    return service;
}

void MNRealTimeService::start() { started_ = true; }

void MNRealTimeService::stop() { started_ = false; }
