/*
 * Counts the living objects in a shared depth and queues callbacks in a shared list, which the
 * outermost destructor runs in the order they were added.
 */
#include "model/NotesToldTogether.h"

#include <utility>
#include <vector>

#include "platform/foundation/MainThread.h"

namespace {

int depth = 0;
std::vector<std::function<void()>> endings;

} // namespace

NotesToldTogether::NotesToldTogether() {
    MENOLIA_ASSERT_MAIN_THREAD();
    ++depth;
}

NotesToldTogether::~NotesToldTogether() {
    if (--depth > 0) return;
    // What an ending tells may open another.
    std::vector<std::function<void()>> ended = std::move(endings);
    // A moved-from vector may still hold elements, so it is emptied before callbacks can queue
    // more.
    endings.clear();
    for (auto& end : ended) end();
}

bool NotesToldTogether::open() {
    MENOLIA_ASSERT_MAIN_THREAD();
    return depth > 0;
}

void NotesToldTogether::whenEnded(std::function<void()> ended) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (depth == 0) ended();
    else endings.push_back(std::move(ended));
}
