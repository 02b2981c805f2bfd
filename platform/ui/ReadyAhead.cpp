#include "platform/ui/ReadyAhead.h"

#include <deque>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"
#include "platform/graphics/FramesDrawn.h"

namespace ui {

namespace {

struct State {
    std::deque<ReadyAhead::Piece> pieces;
    double lastInput = -1e9; // boot time
    // Which chain of turns runs the pieces: a clear ends the one under way.
    unsigned chain = 0;
    bool posted = false;
};

State& state() {
    static State s;
    return s;
}

void post(double after);

void step(unsigned chain) {
    State& s = state();
    if (chain != s.chain) return;
    s.posted = false;
    const double quietAt = s.lastInput + ReadyAhead::kQuietAfterInput;
    const double now = foundation::Clock::bootTime();
    if (now < quietAt) return post(quietAt - now);
    if (s.pieces.empty()) return;
    ReadyAhead::Piece piece = std::move(s.pieces.front());
    s.pieces.pop_front();
    // The next piece in a turn of its own: what came meanwhile (a tap) goes first.
    if (!s.pieces.empty()) post(0);
    piece();
}

void post(double after) {
    State& s = state();
    if (s.posted) return;
    s.posted = true;
    // Due now, it still waits for the loop's next turn: the loop runs what is due in one go.
    if (after > 0) foundation::dispatchAfter(after, [chain = s.chain] { step(chain); });
    else foundation::dispatchMainNextTurn([chain = s.chain] { step(chain); });
}

} // namespace

void ReadyAhead::add(std::vector<Piece> pieces) {
    MENOLIA_ASSERT_MAIN_THREAD();
    // Without frames a screen is laid out only as it is shown: nothing to ready.
    if (!gfx::framesWillBeDrawn()) return;
    State& s = state();
    for (auto& piece : pieces)
        if (piece) s.pieces.push_back(std::move(piece));
    if (!s.pieces.empty()) post(0);
}

void ReadyAhead::inputArrived() {
    MENOLIA_ASSERT_MAIN_THREAD();
    state().lastInput = foundation::Clock::bootTime();
}

std::size_t ReadyAhead::waiting() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return state().pieces.size();
}

void ReadyAhead::clear() {
    MENOLIA_ASSERT_MAIN_THREAD();
    State& s = state();
    s.pieces.clear();
    s.posted = false;
    ++s.chain;
}

} // namespace ui
