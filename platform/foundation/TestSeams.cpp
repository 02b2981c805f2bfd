#include "platform/foundation/TestSeams.h"

#include <mutex>
#include <set>

namespace foundation::testseams {
namespace {

struct Ledger {
    std::mutex mutex;
    std::set<std::string, std::less<>> swapped;
};

Ledger& ledger() {
    static Ledger l;
    return l;
}

} // namespace

void note(std::string_view seam, bool swapped) {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    if (swapped) l.swapped.emplace(seam);
    else if (auto it = l.swapped.find(seam); it != l.swapped.end()) l.swapped.erase(it);
}

std::string swapped() {
    auto& l = ledger();
    std::lock_guard lock(l.mutex);
    std::string out;
    for (const auto& seam : l.swapped) out += (out.empty() ? "" : ", ") + seam;
    return out;
}

} // namespace foundation::testseams
