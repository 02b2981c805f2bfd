#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

class Period;
class MNNote2;

namespace web {
class WebView;
}

// Recomputes the ovulation results of the cycles a change touches. The TTC module computes them:
// the updater sends it the stored data, reads its answer and stores the rows. It exists only
// while TTC mode is on (MNTtcService::activeUpdater). Main thread only.
//
// A computation asked for is done in turn after those asked before it, without holding the main
// loop: the stored data is read there in short turns, the module runs on a worker, and its answer
// is stored on the main loop. The hidden page's module runs there in a script engine of the
// computation's own, loaded from the same page; another view (a scripted page of the tests) is
// asked itself, from the worker. Each turn reads the store as it is then, so what is stored once
// every computation has run is what computing each at its change would have stored.
class MNTtcUpdater {
public:
    // Without a web view every computation finds no module and changes nothing.
    MNTtcUpdater();
    explicit MNTtcUpdater(std::shared_ptr<web::WebView> webView);
    virtual ~MNTtcUpdater();
    MNTtcUpdater(const MNTtcUpdater&) = delete;
    MNTtcUpdater& operator=(const MNTtcUpdater&) = delete;

    const std::shared_ptr<web::WebView>& ttcjsWebView() const { return webView_; }
    void setTtcjsWebView(std::shared_ptr<web::WebView> webView);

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
    // Drops the rows of cycles that no longer start and computes the starts without a row.
    // Does nothing while the store is not ready.
    virtual void matchStartPeriodsWithOvulations();
    // The user placed the ovulation day and coverline of a cycle by hand; nothing for a cycle
    // without a stored row.
    virtual void moveOvulationTo(std::int64_t day, float coverline, std::int64_t cycle);

    static nlohmann::json notesDataForCycle(std::int64_t cycle);
    // Computes the listed cycles in one call (an empty list is still sent).
    void getOvulationForCycles(const std::vector<std::int64_t>& cycles);
    // Stores a module answer and posts MNOvulationsChangedNotification; an answer that is not
    // a well-formed result of status 1 or 2 changes nothing and posts nothing. At once.
    void updateOvulationsWithTTCJSResult(const std::string& text);

    // Tells the computation under way to end at its next step (its answer is not stored) and
    // drops nothing asked: moved crosshairs are stored at once, and the cycles still to compute
    // are kept in the settings for the next start's match. The service's stop (and so the
    // program's end) calls it.
    void endRequests();

    struct Request;
    struct Work;

private:
    void ask(Request request);
    // Takes the request's turn: its removals, and the call to make into `work`; false when
    // there is nothing to compute.
    bool begin(Request& request, Work& work);
    void startNext();
    // The request computed and stored before this returns.
    void computeNow(Request request);
    void gatherNotes(std::shared_ptr<Work> work);
    void readNotesNextTurn(std::shared_ptr<Work> work);
    void runModule(std::shared_ptr<Work> work);

    std::shared_ptr<web::WebView> webView_;
    std::shared_ptr<Work> work_;
};
