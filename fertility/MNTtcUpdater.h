#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class Period;
class MNNote2;
class TtcModuleRunner;

// Recomputes the ovulation results of the cycles a change touches. The TTC module computes them:
// the updater sends it the stored data, reads its answer and stores the rows. It exists only
// while TTC mode is on (MNTtcService::activeUpdater). Main thread only.
//
// A computation asked for is done in turn after those asked before it, without holding the main
// loop: the stored data is read there in short turns, the module runs on a worker, and its answer
// is stored on the main loop in short turns too, then told (MNOvulationsChangedNotification).
// Each turn reads the store as it is then, so what is stored once every computation has run is
// what computing each at its change would have stored. The cycles asked for are written to the
// settings as they are asked, and struck off only once their answer is stored: after an abrupt
// end the next start's match computes them. A move of the crosshairs, which the person waits
// for, is stored before it returns.
class MNTtcUpdater {
public:
    // Without a runner every computation finds no module and changes nothing.
    MNTtcUpdater();
    explicit MNTtcUpdater(std::shared_ptr<TtcModuleRunner> runner);
    virtual ~MNTtcUpdater();
    MNTtcUpdater(const MNTtcUpdater&) = delete;
    MNTtcUpdater& operator=(const MNTtcUpdater&) = delete;

    const std::shared_ptr<TtcModuleRunner>& moduleRunner() const { return runner_; }

    // Every cycle, every note; the answer replaces every stored row.
    virtual void updateAllOvulations();
    // Every cycle that has a period start.
    virtual void updateOvulationsForAllPeriods();
    // After a period event was saved or removed: acts on starts and recorded ovulations only.
    virtual void updateOvulationsForPeriod(const Period& period);
    void updateOvulationsForStartPeriod(const Period& period);
    void updateOvulationsForOvulationPeriod(const Period& period);
    // After a day note was saved or removed.
    virtual void updateOvulationsForNote(const MNNote2& note);
    // After many notes were saved or removed together: the cycles they ask for (cyclesAskedFor
    // of each), computed in one call.
    virtual void updateOvulationsForNotes(const std::vector<std::int64_t>& cycles);
    // The cycles a change of the entry asks to compute, as the store stands once it is written:
    // kept in the store with the change (MNOvulation::keepAsked), so that an end before their
    // answer is stored loses none.
    static std::vector<std::int64_t> cyclesAskedFor(const MNNote2& note);
    static std::vector<std::int64_t> cyclesAskedFor(const Period& period);
    // Drops the rows of cycles that no longer start and computes the starts without a row, with
    // the cycles an earlier run asked for and did not store. Does nothing while the store is not
    // ready.
    virtual void matchStartPeriodsWithOvulations();
    // The user placed the ovulation day and coverline of a cycle by hand: stored (and told)
    // before this returns; nothing for a cycle without a stored row.
    virtual void moveOvulationTo(std::int64_t day, float coverline, std::int64_t cycle);

    static nlohmann::json notesDataForCycle(std::int64_t cycle);
    // Computes the listed cycles in one call (an empty list is still sent). Cycles that a
    // computation asked earlier will read afresh anyway are left to it, and the rest join the
    // last one asked when it computes listed cycles and has not begun to read.
    void getOvulationForCycles(const std::vector<std::int64_t>& cycles);
    // Stores a module answer and posts MNOvulationsChangedNotification; an answer that is not
    // a well-formed result of status 1 or 2 changes nothing and posts nothing. At once.
    void updateOvulationsWithTTCJSResult(const std::string& text);

    // Tells the computation under way to end at its next step (its answer is not stored) and
    // drops nothing asked: the cycles still to compute stay in the settings for the next start's
    // match. The service's stop (and so the program's end) calls it.
    void endRequests();

    struct Request;
    struct Work;

private:
    void ask(Request request);
    // Leaves the request's cycles to computations asked before it that have not begun to read,
    // and joins the rest to the last one asked; true when nothing is left to queue.
    bool joinAsked(Request& request);
    // Takes the request's turn: its removals, and the call to make into `work`; false when
    // there is nothing to compute.
    bool begin(Request& request, Work& work);
    void startNext();
    // The current request is done (stored or not): the next one starts.
    void finishCurrent(bool stored);
    // The request computed and stored before this returns.
    void computeNow(Request request);
    void gatherNotes(std::shared_ptr<Work> work);
    void readNotesNextTurn(std::shared_ptr<Work> work);
    void runModule(std::shared_ptr<Work> work);
    void storeInTurns(std::shared_ptr<Work> work);
    // Writes what is asked and not stored yet to the settings, when it changed.
    void writeAsked();
    void writeSettings(const std::shared_ptr<Work>& work);
    // Runs `then` once what the settings were set to so far is written (or could not be).
    void whenAskedWritten(const std::shared_ptr<Work>& work, std::function<void()> then);

    std::shared_ptr<TtcModuleRunner> runner_;
    std::shared_ptr<Work> work_;
};
