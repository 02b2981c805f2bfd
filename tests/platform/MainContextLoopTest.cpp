#include <functional>
#include <string>
#include <vector>

#include <glib.h>
#include <gtest/gtest.h>

#include "platform/foundation/MainContextLoop.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

using namespace foundation;

namespace {

// A window's frame, at the toolkit's redraw priority: ready only while something asked for one,
// as a frame clock is.
constexpr int kRedrawPriority = G_PRIORITY_HIGH_IDLE + 20;

struct DrawnWindow {
    bool wantsFrame = false;
    std::vector<std::string> order;
};

struct FrameSource {
    GSource base;
    DrawnWindow* window;
};

gboolean framePrepare(GSource* source, gint* timeout) {
    *timeout = -1;
    return reinterpret_cast<FrameSource*>(source)->window->wantsFrame;
}
gboolean frameCheck(GSource* source) { return reinterpret_cast<FrameSource*>(source)->window->wantsFrame; }
gboolean frameDispatch(GSource* source, GSourceFunc, gpointer) {
    DrawnWindow* window = reinterpret_cast<FrameSource*>(source)->window;
    window->wantsFrame = false;
    window->order.push_back("frame");
    return G_SOURCE_CONTINUE;
}
GSourceFuncs gFrameFuncs = {framePrepare, frameCheck, frameDispatch, nullptr, nullptr, nullptr};

struct TurnCase {
    const char* name;
    std::function<void(DrawnWindow&)> post; // on the main loop, before the context turns
    std::vector<std::string> expected;
    int turnsWithWork;
};

// Slices of work that each post the next for the next turn, as long work does; each changes
// what the window shows.
void slices(DrawnWindow& window, int from, int to) {
    window.order.push_back("slice " + std::to_string(from));
    window.wantsFrame = true;
    if (from < to) dispatchMainNextTurn([&window, from, to] { slices(window, from + 1, to); });
}

} // namespace

class MainContextLoopTest : public testsupport::AppTest {};

// Work due now is served ahead of the window's frames (a tap's answer comes at once); work
// posted for the next turn below them, so the window draws between two slices of long work.
TEST_F(MainContextLoopTest, TheWindowDrawsBetweenTurnsAndAfterWorkDueNow) {
    const std::vector<TurnCase> cases = {
        {"slices posted for the next turn",
         [](DrawnWindow& w) { dispatchMain([&w] { slices(w, 0, 3); }); },
         {"slice 0", "frame", "slice 1", "frame", "slice 2", "frame", "slice 3", "frame"},
         4},
        {"work due now goes before a frame already asked for",
         [](DrawnWindow& w) {
             w.wantsFrame = true;
             dispatchMain([&w] { w.order.push_back("answer"); });
         },
         {"answer", "frame"},
         1},
        {"work due now goes before waiting slices",
         [](DrawnWindow& w) {
             dispatchMain([&w] {
                 slices(w, 0, 1);
                 dispatchMain([&w] { w.order.push_back("answer"); });
             });
         },
         {"slice 0", "answer", "frame", "slice 1", "frame"},
         2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        GMainContext* context = g_main_context_new();
        DrawnWindow window;
        int turnsWithWork = 0;
        {
            MainContextLoop loop(context, [&] { ++turnsWithWork; });
            GSource* frame = g_source_new(&gFrameFuncs, sizeof(FrameSource));
            reinterpret_cast<FrameSource*>(frame)->window = &window;
            g_source_set_priority(frame, kRedrawPriority);
            g_source_attach(frame, context);
            c.post(window);
            // Every iteration dispatches what is ready; none waits.
            for (int i = 0; i < 50 && (RunLoop::main().hasPendingWork() || window.wantsFrame); ++i)
                g_main_context_iteration(context, FALSE);
            g_source_destroy(frame);
            g_source_unref(frame);
        }
        g_main_context_unref(context);
        EXPECT_EQ(window.order, c.expected);
        EXPECT_EQ(turnsWithWork, c.turnsWithWork) << "each turn that ran work tells the window";
        EXPECT_FALSE(RunLoop::main().hasPendingWork());
    }
}
