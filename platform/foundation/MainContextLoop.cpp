#include "platform/foundation/MainContextLoop.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {
namespace {

struct LoopSource {
    GSource base;
    const std::function<void()>* ranWork;
};

// Work due now: tasks and due timers, served at the context's default priority, ahead of frames.
gboolean nowPrepare(GSource*, gint* timeout) {
    double now = Clock::bootTime();
    double due = RunLoop::main().nextDueBootTimeThisTurn();
    if (due <= now) {
        *timeout = 0;
        return TRUE;
    }
    // Nothing due: the context sleeps until the loop wakes it (see setWakeUp).
    double wait = std::ceil((due - now) * 1000);
    *timeout = wait < std::numeric_limits<gint>::max() ? static_cast<gint>(wait) : -1;
    return FALSE;
}

gboolean nowCheck(GSource*) { return RunLoop::main().nextDueBootTimeThisTurn() <= Clock::bootTime(); }

// Work posted for the next turn waits for the toolkit's frames and input: a source at a
// priority below its redraw, ready only while such work waits.
gboolean nextTurnPrepare(GSource*, gint* timeout) {
    *timeout = -1;
    return RunLoop::main().hasNextTurnWork();
}

gboolean nextTurnCheck(GSource*) { return RunLoop::main().hasNextTurnWork(); }

gboolean loopDispatch(GSource* source, GSourceFunc, gpointer) {
    auto* ours = reinterpret_cast<LoopSource*>(source);
    if (RunLoop::main().runUntilIdle() > 0 && *ours->ranWork) (*ours->ranWork)();
    return G_SOURCE_CONTINUE;
}

GSourceFuncs gNowFuncs = {nowPrepare, nowCheck, loopDispatch, nullptr, nullptr, nullptr};
GSourceFuncs gNextTurnFuncs = {nextTurnPrepare, nextTurnCheck, loopDispatch, nullptr, nullptr, nullptr};

GSource* attach(GSourceFuncs* funcs, int priority, const std::function<void()>* ranWork, GMainContext* context) {
    GSource* source = g_source_new(funcs, sizeof(LoopSource));
    reinterpret_cast<LoopSource*>(source)->ranWork = ranWork;
    g_source_set_priority(source, priority);
    g_source_attach(source, context);
    return source;
}

} // namespace

MainContextLoop::MainContextLoop(GMainContext* context, std::function<void()> ranWork)
    : context_(context), ranWork_(std::move(ranWork)) {
    now_ = attach(&gNowFuncs, G_PRIORITY_DEFAULT, &ranWork_, context_);
    nextTurn_ = attach(&gNextTurnFuncs, G_PRIORITY_DEFAULT_IDLE, &ranWork_, context_);
    // Work posted from any thread, or a timer scheduled sooner, makes the context look again.
    RunLoop::main().setWakeUp([context] { g_main_context_wakeup(context); });
}

MainContextLoop::~MainContextLoop() {
    RunLoop::main().setWakeUp(nullptr);
    for (GSource* source : {now_, nextTurn_}) {
        g_source_destroy(source);
        g_source_unref(source);
    }
}

bool turnDefaultContext(double seconds) {
    bool fired = false;
    const guint timeout = g_timeout_add(
        std::max(1, static_cast<int>(seconds * 1000)),
        [](gpointer flag) -> gboolean {
            *static_cast<bool*>(flag) = true;
            return G_SOURCE_REMOVE;
        },
        &fired);
    const bool did = g_main_context_iteration(nullptr, TRUE);
    if (!fired) g_source_remove(timeout);
    return did;
}

} // namespace foundation
