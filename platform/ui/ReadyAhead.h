#pragma once
#include <cstddef>
#include <functional>
#include <vector>

#include "platform/foundation/MainThread.h"

namespace ui {

// Work that readies a screen before anyone opens it: its records read, its pictures and fonts
// loaded, its text drawn once. Its first opening pays for all that while the person waits,
// several times what a later opening costs, and a busy machine stretches it many times over.
// Each piece runs in a loop turn of its own once no input has come for kQuietAfterInput
// seconds, so that a tap meets at most one piece and a person busy with the screen none. Only
// where frames are drawn (a window); the application's end drops what has not run. Main thread only.
class ReadyAhead {
public:
    using Piece = std::function<void()>;
    static constexpr double kQuietAfterInput = 0.4;

    static void add(std::vector<Piece> pieces) REQUIRES(foundation::mainThread);
    // The window tells of each input.
    static void inputArrived() REQUIRES(foundation::mainThread);
    // Pieces not run yet.
    static std::size_t waiting() REQUIRES(foundation::mainThread);
    // Drops the pieces not run yet.
    static void clear() REQUIRES(foundation::mainThread);
};

} // namespace ui
