/*
 * Keeps animations as records on the main run loop's clock. animate applies the changes at once,
 * stores a record and posts a delayed finish, which logs the end and calls the completion. begin
 * and commit gather settings on a stack of blocks and end in the same animate call. cancel and
 * reset take records away early, and the call already posted then finds nothing to do.
 */
#include "platform/ui/Animation.h"

#include <limits>
#include <map>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace ui {
namespace {

struct Running {
    AnimationRecord record;
    std::function<void(bool)> completion;
};

struct Pending {
    std::string name;
    double duration = Animation::kDefaultDuration;
    double delay = 0;
    std::function<void(bool)> completion;
};

long gNextId = 1;
// Raised by reset. A posted finish carries the value it was made under and does nothing when the
// two differ.
long gGeneration = 0;
bool gEnabled = true;
std::map<long, Running> gRunning;
std::vector<Animation::LogEntry> gLog;
std::vector<Pending> gBlocks;

void finish(long id) {
    auto it = gRunning.find(id);
    if (it == gRunning.end()) return;
    // Taken out of the map and logged before the completion runs, so the completion may start or
    // cancel animations and no longer sees this one as running.
    Running r = std::move(it->second);
    gRunning.erase(it);
    gLog.push_back({Animation::Event::Finished, r.record});
    if (r.completion) r.completion(true);
}

} // namespace

long Animation::animate(double duration, const std::function<void()>& changes, std::function<void(bool)> completion,
                        double delay, const std::string& name) {
    if (changes) changes();
    // Tested after the changes have run, so a change that switches animations off already affects
    // this one.
    if (!gEnabled) duration = 0, delay = 0;
    long id = gNextId++;
    AnimationRecord rec{id, name, foundation::Clock::bootTime(), delay < 0 ? 0 : delay, duration < 0 ? 0 : duration};
    gRunning[id] = Running{rec, std::move(completion)};
    gLog.push_back({Event::Started, rec});
    long generation = gGeneration;
    foundation::RunLoop::main().postAfter(rec.delay + rec.duration, [id, generation] {
        if (generation == gGeneration) finish(id);
    });
    return id;
}

void Animation::begin(const std::string& name) {
    Pending p;
    p.name = name;
    gBlocks.push_back(std::move(p));
}

void Animation::setDuration(double seconds) {
    if (!gBlocks.empty()) gBlocks.back().duration = seconds;
}

void Animation::setDelay(double seconds) {
    if (!gBlocks.empty()) gBlocks.back().delay = seconds;
}

void Animation::setCompletion(std::function<void(bool)> completion) {
    if (!gBlocks.empty()) gBlocks.back().completion = std::move(completion);
}

void Animation::commit() {
    if (gBlocks.empty()) return;
    // The block leaves the stack before animate runs, which makes an enclosing block the innermost
    // again. The caller made the changes between begin and commit, so none are passed on.
    Pending p = std::move(gBlocks.back());
    gBlocks.pop_back();
    animate(p.duration, {}, std::move(p.completion), p.delay, p.name);
}

void Animation::setEnabled(bool enabled) { gEnabled = enabled; }
bool Animation::enabled() { return gEnabled; }

void Animation::performWithoutAnimation(const std::function<void()>& changes) {
    bool was = gEnabled;
    gEnabled = false;
    if (changes) changes();
    // Puts back the earlier value rather than true, so a nested call does not switch animations on
    // for the rest of the outer one.
    gEnabled = was;
}

bool Animation::cancel(long id) {
    auto it = gRunning.find(id);
    if (it == gRunning.end()) return false;
    Running r = std::move(it->second);
    gRunning.erase(it);
    gLog.push_back({Event::Cancelled, r.record});
    if (r.completion) r.completion(false);
    return true;
}

std::vector<AnimationRecord> Animation::running() {
    std::vector<AnimationRecord> out;
    for (auto& [id, r] : gRunning) out.push_back(r.record);
    return out;
}

bool Animation::isRunning(const std::string& name) {
    for (auto& [id, r] : gRunning)
        if (r.record.name == name) return true;
    return false;
}

double Animation::nextEnd() {
    double t = std::numeric_limits<double>::infinity();
    for (auto& [id, r] : gRunning) t = std::min(t, r.record.end());
    return t;
}

const std::vector<Animation::LogEntry>& Animation::log() { return gLog; }

void Animation::reset() {
    ++gGeneration;
    gRunning.clear();
    gLog.clear();
    gBlocks.clear();
    gEnabled = true;
}

} // namespace ui
