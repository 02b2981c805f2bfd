#include "community/MNSocialService.h"

MNSocialService& MNSocialService::sharedService() {
    static MNSocialService service;
    return service;
}

void MNSocialService::start() { started_ = true; }

void MNSocialService::stop() { started_ = false; }
