#pragma once

#include <glib.h>

#include <algorithm>
#include <chrono>

namespace bench {

// A timer of the first rank every millisecond on the main loop: the longest gap between its turns
// is the longest the main thread could answer nothing (a tap). It counts from its making until
// `stop`, which also takes the gap still open then.
class HoldProbe {
public:
    using Clock = std::chrono::steady_clock;

    HoldProbe() : id_(g_timeout_add_full(G_PRIORITY_HIGH, 1, &HoldProbe::tick, this, nullptr)) {}
    ~HoldProbe() { stop(); }
    HoldProbe(const HoldProbe&) = delete;
    HoldProbe& operator=(const HoldProbe&) = delete;

    // Counts again from now: what came before is no hold.
    void restart() { last_ = Clock::now(); worst_ = 0; }
    // Milliseconds since the probe's last turn.
    double sinceLastTurn() const { return std::chrono::duration<double, std::milli>(Clock::now() - last_).count(); }
    // The longest hold seen, the gap still open included; the probe turns no more.
    double stop() {
        if (id_ != 0) {
            worst_ = std::max(worst_, sinceLastTurn());
            g_source_remove(id_);
            id_ = 0;
        }
        return worst_;
    }

private:
    static gboolean tick(gpointer self) {
        auto* probe = static_cast<HoldProbe*>(self);
        probe->worst_ = std::max(probe->worst_, probe->sinceLastTurn());
        probe->last_ = Clock::now();
        return G_SOURCE_CONTINUE;
    }

    Clock::time_point last_ = Clock::now();
    double worst_ = 0;
    guint id_ = 0;
};

}  // namespace bench
