#include "partner/MNDataShareService.h"

void MNDataShareService::start() { started_ = true; }

void MNDataShareService::stop() { started_ = false; }
