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

// Recomputes the ovulation results of the cycles a change touches. The TTC module in the hidden
// web view computes them: the updater sends it the stored data, reads its answer and stores the
// rows. It exists only while TTC mode is on (MNTtcService::activeUpdater). Main thread only;
// every call blocks until the module has answered.
class MNTtcUpdater {
public:
    // Without a web view every computation finds no module and changes nothing.
    MNTtcUpdater() = default;
    explicit MNTtcUpdater(std::shared_ptr<web::WebView> webView);
    virtual ~MNTtcUpdater();
    MNTtcUpdater(const MNTtcUpdater&) = delete;
    MNTtcUpdater& operator=(const MNTtcUpdater&) = delete;

    const std::shared_ptr<web::WebView>& ttcjsWebView() const { return webView_; }
    void setTtcjsWebView(std::shared_ptr<web::WebView> webView) { webView_ = std::move(webView); }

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
    // a well-formed result of status 1 or 2 changes nothing and posts nothing.
    void updateOvulationsWithTTCJSResult(const std::string& text);

private:
    std::string evaluate(const std::string& call);

    std::shared_ptr<web::WebView> webView_;
};
