#include "health/MNLifestyleService.h"

MNLifestyleService& MNLifestyleService::sharedService() {
    static MNLifestyleService service;
    return service;
}

void MNLifestyleService::start() { started_ = true; }

void MNLifestyleService::stop() { started_ = false; }
