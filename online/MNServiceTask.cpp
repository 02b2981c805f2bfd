/*
 * Creates request handles and passes cancel() on to their context, if set.
 */
#include "online/MNServiceTask.h"

std::shared_ptr<MNServiceTask> MNServiceTask::serviceTaskWithType(std::uint64_t type) {
    return std::make_shared<MNServiceTask>(type);
}

void MNServiceTask::cancel() {
    if (context_) context_->cancel();
}
