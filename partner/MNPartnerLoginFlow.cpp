/*
 * Reports the end of the flow to the delegate from the main loop, using a run number to drop
 * reports that were cancelled or superseded.
 */
#include "partner/MNPartnerLoginFlow.h"

#include "platform/foundation/RunLoop.h"

MNPartnerLoginFlow::~MNPartnerLoginFlow() { cancel(); }

void MNPartnerLoginFlow::start() {
    const std::uint64_t run = ++run_;
    ui::Weak<MNPartnerLoginFlow> weak(this);
    foundation::dispatchMain([weak, run] {
        auto* self = weak.get();
        // For example, start makes run_ 1 and cancel makes it 2, so the block holding 1 returns
        // silently.
        if (!self || self->run_ != run) return;
        if (auto* d = self->delegate()) d->partnerLoginFlowDidFinish(*self);
    });
}

void MNPartnerLoginFlow::cancel() { ++run_; }
