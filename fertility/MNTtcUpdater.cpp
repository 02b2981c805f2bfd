#include "fertility/MNTtcUpdater.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "fertility/MNTtcService.h"
#include "fertility/TtcBridge.h"
#include "fertility/TtcModuleRunner.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/TtcCalls.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/UserDefaults.h"

using nlohmann::json;

namespace {

// The time one turn of the main loop reads notes for: a quarter of a frame. A turn reads one
// cycle's notes at least; a slow machine takes more turns, not longer ones.
constexpr std::chrono::microseconds kReadingPerTurn{4000};

// Every stored row of the cycle (there should be one).
void removeOvulationsOfCycle(std::int64_t cycle) {
    while (auto record = MNOvulation::ovulationWithCycle(cycle)) {
        if (!record->remove()) break;
    }
}

std::vector<std::int64_t> listOf(const std::set<std::int64_t>& keys) { return {keys.begin(), keys.end()}; }

// The computations asked for and not stored yet, kept in the folder's settings from the ask to
// the stored answer: what a stop or an abrupt end left undone, for the next start's match. Rows
// are not dropped for them: a stored row carries the crosshairs the person moved.
constexpr const char* kOvulationsToComputeKey = "TTCOvulationsToComputeKey";

struct LeftUndone {
    bool every = false;
    std::set<std::int64_t> cycles;
    bool empty() const { return !every && cycles.empty(); }
    bool operator==(const LeftUndone&) const = default;
};

// Whatever the settings file holds: what is not a list of days is not kept.
LeftUndone readLeftUndone() {
    LeftUndone left;
    const json stored = foundation::UserDefaults::standard().objectForKey(kOvulationsToComputeKey);
    if (!stored.is_object()) return left;
    if (auto every = stored.find("every"); every != stored.end() && every->is_boolean()) left.every = every->get<bool>();
    if (auto cycles = stored.find("cycles"); cycles != stored.end() && cycles->is_array())
        for (const json& cycle : *cycles)
            if (cycle.is_number_integer()) left.cycles.insert(cycle.get<std::int64_t>());
    return left;
}

void setLeftUndone(const LeftUndone& left) {
    auto& defaults = foundation::UserDefaults::standard();
    if (left.empty()) defaults.removeObjectForKey(kOvulationsToComputeKey);
    else defaults.setObject(kOvulationsToComputeKey, {{"every", left.every}, {"cycles", listOf(left.cycles)}});
}

bool writeLeftUndone(const LeftUndone& left) {
    setLeftUndone(left);
    return foundation::UserDefaults::standard().synchronize();
}

// Told by the main loop, read by the worker: the computation under way is to end.
class Ending {
public:
    void end() {
        foundation::MutexLock lock(mutex_);
        ended_ = true;
    }
    bool ended() const {
        foundation::MutexLock lock(mutex_);
        return ended_;
    }

private:
    mutable foundation::Mutex mutex_;
    bool ended_ GUARDED_BY(mutex_) = false;
};

// What the worker needs to call the module: the call's text in its pieces (the notes already as
// text).
struct ModuleCall {
    std::string head;   // up to the document
    json document;      // without its notes
    // The notes' records, joined by commas, in pieces read a turn each: one growing text
    // would be copied whole each time it outgrew its room, on the loop.
    std::vector<std::string> notes;
    std::string tail;   // after the document
};

// The call's text, the notes' pieces put in place.
std::string callText(ModuleCall& call) {
    std::size_t notesSize = 0;
    for (const std::string& piece : call.notes) notesSize += piece.size();
    std::string text;
    text.reserve(call.head.size() + notesSize + call.tail.size() + 4096);
    text += call.head;
    TtcCalls::appendDocument(text, call.document, call.notes);
    text += call.tail;
    return text;
}

// The call computing the listed cycles, and the note days it reads: the last listed cycle's
// notes come first.
void planCycles(const std::vector<std::int64_t>& cycles, ModuleCall& call, std::vector<std::pair<DayKey, DayKey>>& ranges) {
    json list = json::array();
    for (std::int64_t cycle : cycles) list.push_back(cycle);
    call.head = "TTCModule.get_ovulations(" + TtcCalls::ScriptJSON(list) + ", ";
    call.tail = ", " + TtcCalls::ScriptJSON(TtcCalls::platformOptions()) + ")";
    ranges.clear();
    for (auto it = cycles.rbegin(); it != cycles.rend(); ++it) {
        auto next = Period::startPeriodAfterYYYYMMDD(*it);
        ranges.emplace_back(*it, next ? next->yyyymmdd() : 0);
    }
}

} // namespace

struct MNTtcUpdater::Request {
    enum class Kind { Cycles, AllNotes, EveryStart, Match } kind = Kind::Cycles;
    std::vector<std::int64_t> cycles;
    // Rows dropped when the request's turn comes, before it is computed.
    std::vector<std::int64_t> removals;
    bool compute = true;
    // A match that computes what an earlier run asked for and did not store.
    bool carriesLeft = false;
    // The store it was asked on: a request of a store that has since gone is dropped.
    DatabaseIdentity store;
};

struct MNTtcUpdater::Work {
    explicit Work(MNTtcUpdater* o) : owner(o) {}
    // None once the updater has gone or ended its requests.
    MNTtcUpdater* owner;
    std::deque<Request> queue;
    std::shared_ptr<Ending> ending = std::make_shared<Ending>();

    // The request under way, from its first turn to its stored answer.
    bool busy = false;
    std::optional<Request> current;
    bool starting = false;
    DatabaseIdentity store;
    // The note days still to read, in the order the call carries them (end 0: none).
    std::vector<std::pair<DayKey, DayKey>> ranges;
    std::size_t nextRange = 0;
    std::size_t written = 0;
    // The document's next member to read, after the notes.
    std::size_t nextMember = 0;
    // The last cycle whose ovulation rows are read.
    std::optional<std::int64_t> ovulationsAfter;
    ModuleCall call;
    // The answer being stored, on a worker.
    std::optional<TtcBridge::StoreOffMain> storing;
    // Cycles whose crosshairs the person moved while the request was under way: its answer
    // carries the crosshairs as they were, so it leaves theirs alone and they are asked again.
    std::set<std::int64_t> movedMeanwhile;

    // What an earlier run asked for and did not store, until a match's answer stores it.
    LeftUndone left;
    // What this run could not store: kept written for the next start (a match of this run
    // computes only the starts without a row, as ever).
    LeftUndone failed;
    // What the settings hold, as this updater last set or read it.
    std::optional<LeftUndone> settingsHold;
    // The settings' writes to disk, on a worker: each change set counts one; a computation
    // starts once what was set before it is written (or could not be).
    unsigned long settingsSet = 0, settingsWritten = 0;
    bool settingsWriting = false;
    std::vector<std::pair<unsigned long, std::function<void()>>> afterWrite;
    // The asks kept in the store up to the request's first read (MNOvulation::askMark).
    std::uint64_t readMark = 0;
    // The store whose kept asks were taken into `left`, and the cycles this run asked for.
    DatabaseIdentity askedReadFrom;
    std::set<std::int64_t> askedThisRun;
};

MNTtcUpdater::MNTtcUpdater() : work_(std::make_shared<Work>(this)) {}

MNTtcUpdater::MNTtcUpdater(std::shared_ptr<TtcModuleRunner> runner)
    : runner_(std::move(runner)), work_(std::make_shared<Work>(this)) {
    work_->left = readLeftUndone();
    work_->settingsHold = work_->left;
}

MNTtcUpdater::~MNTtcUpdater() {
    // What is written stays written: the next start's match computes it.
    work_->owner = nullptr;
    work_->ending->end();
}

namespace {

void addAsked(LeftUndone& asked, const MNTtcUpdater::Request& request);

} // namespace

void MNTtcUpdater::writeAsked() {
    Work& work = *work_;
    LeftUndone asked = work.left;
    asked.every = asked.every || work.failed.every;
    asked.cycles.insert(work.failed.cycles.begin(), work.failed.cycles.end());
    if (work.busy && work.current) addAsked(asked, *work.current);
    for (const Request& request : work.queue) addAsked(asked, request);
    if (work.settingsHold == asked) return;
    // Set now, so that a later write (anyone's) carries it; written to disk on a worker, as the
    // write waits for the disk.
    setLeftUndone(asked);
    work.settingsHold = asked;
    ++work.settingsSet;
    writeSettings(work_);
}

void MNTtcUpdater::writeSettings(const std::shared_ptr<Work>& work) {
    // One write at a time; the one that ends starts the next, which takes what was set meanwhile.
    if (work->settingsWriting || work->settingsWritten == work->settingsSet) return;
    work->settingsWriting = true;
    const unsigned long writing = work->settingsSet;
    foundation::runInBackground([] { return foundation::UserDefaults::standard().synchronize(); },
                                [weak = std::weak_ptr<Work>(work), writing](bool written) {
                                    auto held = weak.lock();
                                    if (!held) return;
                                    held->settingsWriting = false;
                                    held->settingsWritten = writing;
                                    // Unwritten, the next ask or answer tries again.
                                    if (!written) held->settingsHold.reset();
                                    std::vector<std::function<void()>> then;
                                    std::erase_if(held->afterWrite, [&](auto& waiting) {
                                        if (waiting.first > writing) return false;
                                        then.push_back(std::move(waiting.second));
                                        return true;
                                    });
                                    if (held->owner) held->owner->writeSettings(held);
                                    for (auto& go : then) go();
                                });
}

void MNTtcUpdater::whenAskedWritten(const std::shared_ptr<Work>& work, std::function<void()> then) {
    if (work->settingsWritten == work->settingsSet) {
        then();
        return;
    }
    work->afterWrite.emplace_back(work->settingsSet, std::move(then));
}

namespace {

void addAsked(LeftUndone& asked, const MNTtcUpdater::Request& request) {
    using Kind = MNTtcUpdater::Request::Kind;
    if (!request.compute || !request.store.is(MNOvulation::database())) return;
    switch (request.kind) {
    case Kind::Cycles: asked.cycles.insert(request.cycles.begin(), request.cycles.end()); break;
    case Kind::AllNotes:
    case Kind::EveryStart: asked.every = true; break;
    case Kind::Match: break;
    }
}

} // namespace

void MNTtcUpdater::endRequests() {
    MENOLIA_ASSERT_MAIN_THREAD();
    std::shared_ptr<Work> ended = work_;
    ended->owner = nullptr;
    ended->ending->end();
    work_ = std::make_shared<Work>(this);

    std::vector<Request> left;
    if (ended->busy && ended->current) left.push_back(std::move(*ended->current));
    for (Request& request : ended->queue) left.push_back(std::move(request));
    // Nothing asked is dropped: it waits for the next start, which reads the store as it is then.
    LeftUndone undone = readLeftUndone();
    for (const LeftUndone* kept : {&ended->left, &ended->failed}) {
        undone.every = undone.every || kept->every;
        undone.cycles.insert(kept->cycles.begin(), kept->cycles.end());
    }
    const DatabaseHandle store = MNOvulation::database();
    for (Request& request : left) {
        if (!request.store.is(store)) continue;
        for (std::int64_t cycle : request.removals) removeOvulationsOfCycle(cycle);
        addAsked(undone, request);
    }
    work_->left = undone;
    if (writeLeftUndone(undone)) {
        work_->settingsHold = undone;
        return;
    }
    // Unwritten, it would be lost: computed now instead.
    work_->left = {};
    Request request;
    request.store = store;
    if (undone.every) request.kind = Request::Kind::EveryStart;
    request.cycles = listOf(undone.cycles);
    if (!undone.empty()) computeNow(std::move(request));
}

void MNTtcUpdater::computeNow(Request request) {
    Work work(nullptr);
    if (!begin(request, work)) return;
    work.call.notes.emplace_back();
    while (work.nextRange < work.ranges.size()) {
        const auto [from, to] = work.ranges[work.nextRange++];
        work.written += MNNote2::appendDataForTTCJSBetweenYYYYMMDD(work.call.notes.back(), from, to,
                                                                   TtcCalls::excludedNoteAttributes(), work.written > 0);
    }
    for (const auto& member : TtcCalls::documentMembers()) work.call.document[member.name] = member.read();
    if (!runner_) return;
    runner_->readyNow();
    updateOvulationsWithTTCJSResult(runner_->run(callText(work.call)));
}

void MNTtcUpdater::ask(Request request) {
    request.store = MNOvulation::database();
    work_->askedThisRun.insert(request.cycles.begin(), request.cycles.end());
    if (!joinAsked(request)) work_->queue.push_back(std::move(request));
    // Written down before its work starts.
    writeAsked();
    startNext();
}

bool MNTtcUpdater::joinAsked(Request& request) {
    using Kind = Request::Kind;
    if (request.kind != Kind::Cycles || !request.compute || !request.removals.empty() || request.cycles.empty())
        return false;
    Work& work = *work_;
    const DatabaseHandle store = MNOvulation::database();
    // The one under way reads nothing before its first turn (nor after its answer is stored).
    Request* current = work.busy && work.current && work.current->store.is(store) && work.call.notes.empty() &&
                               work.nextRange == 0 && work.nextMember == 0 && !work.storing
                           ? &*work.current
                           : nullptr;
    // What a computation not yet reading will compute is read afresh: those cycles are its.
    std::set<std::int64_t> left(request.cycles.begin(), request.cycles.end());
    auto leaveTo = [&](const Request& unread) {
        if (!unread.compute || !unread.store.is(store)) return;
        if (unread.kind == Kind::EveryStart || unread.kind == Kind::AllNotes) left.clear();
        else if (unread.kind == Kind::Cycles)
            for (std::int64_t cycle : unread.cycles) left.erase(cycle);
    };
    const std::size_t asked = left.size();
    if (current) leaveTo(*current);
    for (const Request& queued : work.queue) leaveTo(queued);
    if (left.empty()) return true;
    if (left.size() < asked) request.cycles.assign(left.begin(), left.end());
    // The rest joins the last asked, to be computed when it would have been.
    if (!work.queue.empty()) {
        Request& last = work.queue.back();
        if (last.kind != Kind::Cycles || !last.store.is(store)) return false;
        left.insert(last.cycles.begin(), last.cycles.end());
        last.cycles.assign(left.begin(), left.end());
        last.compute = true;
        return true;
    }
    if (!current || current->kind != Kind::Cycles || !current->compute) return false;
    left.insert(current->cycles.begin(), current->cycles.end());
    current->cycles.assign(left.begin(), left.end());
    planCycles(current->cycles, work.call, work.ranges);
    return true;
}

void MNTtcUpdater::updateAllOvulations() {
    MENOLIA_ASSERT_MAIN_THREAD();
    Request request;
    request.kind = Request::Kind::AllNotes;
    ask(std::move(request));
}

void MNTtcUpdater::updateOvulationsForAllPeriods() {
    MENOLIA_ASSERT_MAIN_THREAD();
    Request request;
    request.kind = Request::Kind::EveryStart;
    ask(std::move(request));
}

void MNTtcUpdater::updateOvulationsForPeriod(const Period& period) {
    MENOLIA_ASSERT_MAIN_THREAD();
    switch (period.type()) {
    case Period::PeriodStart:
        updateOvulationsForStartPeriod(period);
        break;
    case Period::Ovulation:
        updateOvulationsForOvulationPeriod(period);
        break;
    default:
        break;
    }
}

void MNTtcUpdater::updateOvulationsForOvulationPeriod(const Period& period) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (auto cycles = cyclesAskedFor(period); !cycles.empty()) getOvulationForCycles(cycles);
}

std::vector<std::int64_t> MNTtcUpdater::cyclesAskedFor(const Period& period) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const DayKey day = period.yyyymmdd();
    if (period.type() == Period::Ovulation) {
        if (auto start = Period::startPeriodBeforeYYYYMMDD(day)) return {start->yyyymmdd()};
        return {};
    }
    if (period.type() != Period::PeriodStart) return {};
    switch (period.changeStatus()) {
    case 1:
        if (auto previous = period.previousStartPeriod()) return {previous->yyyymmdd(), day};
        return {day};
    case 2: {
        std::set<std::int64_t> cycles{day};
        if (auto previous = period.previousStartPeriod()) cycles.insert(previous->yyyymmdd());
        const DayKey old = period.oldYYYYMMDD();
        // The cycle keyed by the old day is gone; the one before it has grown.
        if (old != day)
            if (auto before = Period::startPeriodBeforeYYYYMMDD(old)) cycles.insert(before->yyyymmdd());
        return listOf(cycles);
    }
    case 3:
        if (auto before = Period::startPeriodBeforeYYYYMMDD(day)) return {before->yyyymmdd()};
        return {};
    default:
        return {};
    }
}

void MNTtcUpdater::updateOvulationsForStartPeriod(const Period& period) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const DayKey day = period.yyyymmdd();
    Request request;
    request.cycles = cyclesAskedFor(period);
    switch (period.changeStatus()) {
    case 1:
        break;
    case 2:
        if (period.oldYYYYMMDD() != day) request.removals.push_back(period.oldYYYYMMDD());
        break;
    case 3:
        // The removal waits for the computations asked before it, whose answers would
        // otherwise bring the row back.
        request.removals.push_back(day);
        request.compute = !request.cycles.empty();
        break;
    default:
        return;
    }
    ask(std::move(request));
}

void MNTtcUpdater::updateOvulationsForNote(const MNNote2& note) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (auto cycles = cyclesAskedFor(note); !cycles.empty()) getOvulationForCycles(cycles);
}

std::vector<std::int64_t> MNTtcUpdater::cyclesAskedFor(const MNNote2& note) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const DayKey day = note.yyyymmdd();
    switch (note.changeStatus()) {
    case 1:
    case 3:
        if (auto start = Period::startPeriodBeforeOrOnYYYYMMDD(day)) return {start->yyyymmdd()};
        return {};
    case 2: {
        std::optional<DayKey> a, b;
        if (auto start = Period::startPeriodBeforeOrOnYYYYMMDD(day)) a = start->yyyymmdd();
        const DayKey old = note.oldYYYYMMDD();
        if (old != 0 && old != day)
            if (auto start = Period::startPeriodBeforeOrOnYYYYMMDD(old)) b = start->yyyymmdd();
        if (a && b && *a != *b) return *b < *a ? std::vector<std::int64_t>{*b, *a} : std::vector<std::int64_t>{*a, *b};
        if (a) return {*a};
        if (b) return {*b};
        return {};
    }
    default:
        return {};
    }
}

void MNTtcUpdater::matchStartPeriodsWithOvulations() {
    MENOLIA_ASSERT_MAIN_THREAD();
    Request request;
    request.kind = Request::Kind::Match;
    ask(std::move(request));
}

void MNTtcUpdater::moveOvulationTo(std::int64_t day, float coverline, std::int64_t cycle) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto record = MNOvulation::ovulationWithCycle(cycle);
    if (!record || !runner_) return;
    // The person waits for it: stored before this returns, ahead of the computations asked.
    runner_->readyNow();
    const std::string answer =
        runner_->run(TtcCalls::getOvulationWithCoverlineCall(record->dataToTTCJS(), coverline, day));
    if (work_->busy) {
        work_->movedMeanwhile.insert(cycle);
        if (work_->storing) work_->storing->leaveCrosshairs(cycle);
    }
    updateOvulationsWithTTCJSResult(answer);
}

json MNTtcUpdater::notesDataForCycle(std::int64_t cycle) {
    MENOLIA_ASSERT_MAIN_THREAD();
    return TtcCalls::notesOfCycle(cycle, TtcCalls::excludedNoteAttributes());
}

void MNTtcUpdater::updateOvulationsForNotes(const std::vector<std::int64_t>& cycles) {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (!cycles.empty()) getOvulationForCycles(cycles);
}

void MNTtcUpdater::getOvulationForCycles(const std::vector<std::int64_t>& cycles) {
    MENOLIA_ASSERT_MAIN_THREAD();
    Request request;
    request.cycles = cycles;
    ask(std::move(request));
}

void MNTtcUpdater::updateOvulationsWithTTCJSResult(const std::string& text) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto reply = TtcBridge::parseOvulationsReply(text);
    if (!reply || !TtcBridge::storeOvulationsReply(*reply)) return;
    foundation::NotificationCenter::defaultCenter().post(MNOvulationsChangedNotification, nullptr, this);
}

// ---- The requests in turn -----------------------------------------------------------------------

bool MNTtcUpdater::begin(Request& request, Work& work) {
    const DatabaseHandle store = MNOvulation::database();
    if (!request.store.is(store)) return false;

    if (request.kind == Request::Kind::Match) {
        if (MNDataStore::defaultStore().status() == DataStoreStatusOpening) return false;
        const std::set<DayKey> starts = Period::startPeriodsYYYYMMDDSet();
        const std::set<std::int64_t> stored = MNOvulation::ovulationsCycleSet();
        for (std::int64_t cycle : stored)
            if (!starts.count(cycle)) removeOvulationsOfCycle(cycle);
        // What an earlier run left undone, and what changes asked for and kept in the store
        // with them, is computed with the starts that have no row; it stays written until this
        // answer is stored.
        // (Read once a store, without the asks of this run, which are its own requests.)
        if (!work_->askedReadFrom.is(store)) {
            for (std::int64_t cycle : MNOvulation::askedCycles())
                if (!work_->askedThisRun.count(cycle)) work_->left.cycles.insert(cycle);
            work_->askedReadFrom = store;
        }
        const LeftUndone& undone = work_->left;
        request.carriesLeft = !undone.empty();
        request.cycles.clear();
        for (DayKey start : starts)
            if (!stored.count(start) || undone.every || undone.cycles.count(start)) request.cycles.push_back(start);
        request.kind = Request::Kind::Cycles;
        if (request.cycles.empty()) {
            // No start is left to compute it for.
            if (request.carriesLeft) work_->left = {};
            return false;
        }
    }
    for (std::int64_t cycle : request.removals) removeOvulationsOfCycle(cycle);
    if (!request.compute) return false;

    work.call = ModuleCall();
    work.ranges.clear();
    work.nextRange = 0;
    work.written = 0;
    work.nextMember = 0;
    work.ovulationsAfter.reset();
    work.store = store;
    switch (request.kind) {
    case Request::Kind::Cycles:
        planCycles(request.cycles, work.call, work.ranges);
        break;
    case Request::Kind::AllNotes:
    case Request::Kind::EveryStart: {
        // Every note in day order, read a cycle at a time.
        const std::vector<Period> starts = Period::allPeriodStartDates();
        json list = json::array();
        DayKey from = 0;
        for (const Period& start : starts) {
            list.push_back(start.yyyymmdd());
            work.ranges.emplace_back(from, start.yyyymmdd());
            from = start.yyyymmdd();
        }
        work.ranges.emplace_back(from, 0);
        if (request.kind == Request::Kind::AllNotes) {
            work.call.head = "TTCModule.get_ovulations([], ";
            work.call.tail = ", " + TtcCalls::ScriptJSON({{"platform", "ios"}, {"all", 1}}) + ")";
        } else {
            work.call.head = "TTCModule.get_ovulations(" + TtcCalls::ScriptJSON(list) + ", ";
            work.call.tail = ", " + TtcCalls::ScriptJSON(TtcCalls::platformOptions()) + ")";
        }
        break;
    }
    case Request::Kind::Match:
        return false;
    }
    work.call.document = {{"notes", json::array()}};
    return true;
}

void MNTtcUpdater::startNext() {
    std::shared_ptr<Work> work = work_;
    // A removal's own change may ask again: the loop here takes that request in its turn.
    if (work->starting) return;
    work->starting = true;
    struct Started {
        Work& work;
        ~Started() { work.starting = false; }
    } started{*work};
    while (!work->busy && !work->queue.empty() && work->owner) {
        Request request = std::move(work->queue.front());
        work->queue.pop_front();
        if (!begin(request, *work)) {
            writeAsked();
            continue;
        }
        work->busy = true;
        work->current = std::move(request);
        work->movedMeanwhile.clear();
        readNotesNextTurn(work);
        // Busy until its answer is stored, or could not be.
    }
}

void MNTtcUpdater::finishCurrent(bool stored) {
    std::shared_ptr<Work> work = work_;
    if (work->current) {
        if (stored && work->current->carriesLeft) work->left = {};
        if (stored) {
            LeftUndone answered;
            addAsked(answered, *work->current);
            if (answered.every) work->failed = {};
            for (std::int64_t cycle : answered.cycles) work->failed.cycles.erase(cycle);
        }
        // Not stored, it stays written for the next start's match.
        if (!stored) addAsked(work->failed, *work->current);
    }
    std::set<std::int64_t> moved = std::move(work->movedMeanwhile);
    work->movedMeanwhile.clear();
    work->busy = false;
    work->current.reset();
    work->storing.reset();
    writeAsked();
    if (stored) foundation::NotificationCenter::defaultCenter().post(MNOvulationsChangedNotification, nullptr, this);
    // An observer may have switched TTC mode off, and the updater gone with it.
    if (!work->owner) return;
    if (!moved.empty()) getOvulationForCycles(listOf(moved));
    else work->owner->startNext();
}

void MNTtcUpdater::gatherNotes(std::shared_ptr<Work> work) {
    if (!work->store.is(MNOvulation::database())) {
        // The store was replaced meanwhile: its own matching computes what it needs.
        finishCurrent(false);
        return;
    }
    // What was asked (this request's cycles and any that joined them) is on the disk before its
    // work starts.
    if (work->call.notes.empty() && work->nextRange == 0 && work->nextMember == 0) {
        if (work->settingsWritten != work->settingsSet) {
            whenAskedWritten(work, [weak = std::weak_ptr<Work>(work)] {
                auto held = weak.lock();
                if (held && held->owner) held->owner->gatherNotes(held);
            });
            return;
        }
        work->readMark = MNOvulation::askMark();
    }
    const auto until = std::chrono::steady_clock::now() + kReadingPerTurn;
    if (work->nextRange < work->ranges.size()) work->call.notes.emplace_back();
    while (work->nextRange < work->ranges.size()) {
        const auto [from, to] = work->ranges[work->nextRange++];
        work->written += MNNote2::appendDataForTTCJSBetweenYYYYMMDD(work->call.notes.back(), from, to,
                                                                    TtcCalls::excludedNoteAttributes(), work->written > 0);
        if (std::chrono::steady_clock::now() >= until) break;
    }
    // Then the rest of the document, a member at a time: the periods of decades are a turn's
    // work. The ovulations of decades are more than a turn's, and are read over turns.
    const auto& members = TtcCalls::documentMembers();
    while (work->nextRange == work->ranges.size() && work->nextMember < members.size() &&
           std::chrono::steady_clock::now() < until) {
        const auto& member = members[work->nextMember];
        if (member.read == &MNOvulation::allDataForTTCJS) {
            json& rows = work->call.document[member.name];
            if (!rows.is_array()) rows = json::array();
            if (!MNOvulation::appendDataForTTCJS(rows, work->ovulationsAfter, until)) break;
        } else {
            work->call.document[member.name] = member.read();
        }
        ++work->nextMember;
    }
    if (work->nextMember < members.size()) {
        readNotesNextTurn(std::move(work));
        return;
    }
    runModule(std::move(work));
}

void MNTtcUpdater::readNotesNextTurn(std::shared_ptr<Work> work) {
    foundation::dispatchMainNextTurn([weak = std::weak_ptr<Work>(work)] {
        auto held = weak.lock();
        if (held && held->owner) held->owner->gatherNotes(held);
    });
}

void MNTtcUpdater::runModule(std::shared_ptr<Work> work) {
    if (!runner_) {
        // No module to ask: nothing is computed.
        finishCurrent(false);
        return;
    }
    // The engine starts a piece a turn; the module runs on a worker in an engine of its own.
    runner_->whenReady([weak = std::weak_ptr<Work>(work), runner = runner_] {
        auto held = weak.lock();
        if (!held || !held->owner) return;
        foundation::runInBackground(
            [call = std::move(held->call), runner, ending = held->ending]() mutable
            -> std::optional<TtcBridge::OvulationsReply> {
                if (ending->ended()) return std::nullopt;
                return TtcBridge::parseOvulationsReply(runner->run(callText(call)));
            },
            [weak](std::optional<TtcBridge::OvulationsReply> reply) {
                auto held = weak.lock();
                if (!held || !held->owner) return;
                if (!reply || (reply->status != 1 && reply->status != 2) || !held->store.is(MNOvulation::database())) {
                    held->owner->finishCurrent(false);
                    return;
                }
                held->storing.emplace(std::move(*reply));
                for (std::int64_t cycle : held->movedMeanwhile) held->storing->leaveCrosshairs(cycle);
                held->owner->storeInTurns(held);
            });
    });
}

void MNTtcUpdater::storeInTurns(std::shared_ptr<Work> work) {
    if (!work->store.is(MNOvulation::database()) || !work->storing) {
        finishCurrent(false);
        return;
    }
    // Struck off in the store with the answer, but for what a request still waiting asks again
    // (its answer will carry a later change) and what a change asked since the notes were read.
    if (work->current) {
        LeftUndone answered, waiting;
        addAsked(answered, *work->current);
        for (const Request& request : work->queue) addAsked(waiting, request);
        if (!waiting.every) {
            std::set<std::int64_t> answeredNow;
            for (std::int64_t cycle : answered.cycles)
                if (!waiting.cycles.count(cycle)) answeredNow.insert(cycle);
            work->storing->strikeAsked(std::move(answeredNow), answered.every && waiting.empty(), work->readMark);
        }
    }
    // The rows and their commit on a worker: a commit waits for the disk, which may be busy.
    work->storing->start(
        MNOvulation::database(), [ending = work->ending] { return ending->ended(); },
        [weak = std::weak_ptr<Work>(work)](bool stored) {
            auto held = weak.lock();
            if (!held || !held->owner) return;
            // A store replaced meanwhile has none of it.
            held->owner->finishCurrent(stored && held->store.is(MNOvulation::database()));
        });
}
