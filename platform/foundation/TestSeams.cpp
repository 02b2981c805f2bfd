/*
 * Keeps the names of swapped seams in one mutex-guarded set, which gives the listing its sorted
 * order.
 */
#include "platform/foundation/TestSeams.h"

#include <set>

#include "platform/foundation/Mutex.h"

namespace foundation::testseams {
namespace {

struct Ledger {
    Mutex mutex;
    std::set<std::string, std::less<>> swapped GUARDED_BY(mutex);
};

Ledger& ledger() {
    static Ledger l;
    return l;
}

} // namespace

void note(std::string_view seam, bool swapped) {
    auto& l = ledger();
    MutexLock lock(l.mutex);
    // A set does not count: two notes of a swap and then one of a restore leave the seam out.
    if (swapped) l.swapped.emplace(seam);
    else if (auto it = l.swapped.find(seam); it != l.swapped.end()) l.swapped.erase(it);
}

std::string swapped() {
    auto& l = ledger();
    MutexLock lock(l.mutex);
    std::string out;
    for (const auto& seam : l.swapped) out += (out.empty() ? "" : ", ") + seam;
    return out;
}

} // namespace foundation::testseams
