#include "health/MNFitbitService.h"

void MNFitbitService::start() { started_ = true; }

void MNFitbitService::stop() { started_ = false; }

void MNFitbitService::resumeAuthorization(const std::string&) {
    // The tracker's authorisation flow comes with the fitness-tracker import; until then a
    // return from its page changes nothing.
}
