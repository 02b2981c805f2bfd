#include "community/MNPreAddPostOperation.h"

void MNPreAddPostOperation::runChecks() { finish(); }

void MNPreAddPostOperation::finish() {
    if (auto* d = delegate_.get()) d->preAddPostOperationDidFinish(*this);
}

void MNPreAddPostOperation::cancel() {
    if (auto* d = delegate_.get()) d->preAddPostOperationDidCancel(*this);
}

void MNPreAddPostOperation::updateNameOrAgeRequired() {
    if (auto* d = delegate_.get()) d->preAddPostOperationUpdateNameOrAgeRequired(*this);
}
