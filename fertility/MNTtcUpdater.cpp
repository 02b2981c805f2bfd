#include "fertility/MNTtcUpdater.h"

#include <set>

#include "fertility/TtcBridge.h"
#include "model/MNDataStore.h"
#include "model/MNModelNotifications.h"
#include "model/MNNote2.h"
#include "model/MNOvulation.h"
#include "model/Period.h"
#include "model/TtcCalls.h"
#include "platform/foundation/MainThread.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/web/WebView.h"

using nlohmann::json;

namespace {

// Every stored row of the cycle (there should be one).
void removeOvulationsOfCycle(std::int64_t cycle) {
    while (auto record = MNOvulation::ovulationWithCycle(cycle)) {
        if (!record->remove()) break;
    }
}

std::vector<std::int64_t> listOf(const std::set<std::int64_t>& keys) { return {keys.begin(), keys.end()}; }

} // namespace

MNTtcUpdater::MNTtcUpdater(std::shared_ptr<web::WebView> webView) : webView_(std::move(webView)) {}

MNTtcUpdater::~MNTtcUpdater() = default;

std::string MNTtcUpdater::evaluate(const std::string& call) { return webView_ ? webView_->evaluate(call) : ""; }

void MNTtcUpdater::updateAllOvulations() {
    MENOLIA_ASSERT_MAIN_THREAD();
    json notes = MNNote2::allDataForTTCJSBetweenYYYYMMDD(0, 0, TtcCalls::excludedNoteAttributes());
    updateOvulationsWithTTCJSResult(evaluate(TtcCalls::getAllOvulationsCall(TtcCalls::dataDocument(std::move(notes)))));
}

void MNTtcUpdater::updateOvulationsForAllPeriods() {
    MENOLIA_ASSERT_MAIN_THREAD();
    json cycles = json::array();
    for (const Period& start : Period::allPeriodStartDates()) cycles.push_back(start.yyyymmdd());
    json notes = MNNote2::allDataForTTCJSBetweenYYYYMMDD(0, 0, TtcCalls::excludedNoteAttributes());
    updateOvulationsWithTTCJSResult(
        evaluate(TtcCalls::getOvulationsCall(cycles, TtcCalls::dataDocument(std::move(notes)))));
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
    if (auto start = Period::startPeriodBeforeYYYYMMDD(period.yyyymmdd())) getOvulationForCycles({start->yyyymmdd()});
}

void MNTtcUpdater::updateOvulationsForStartPeriod(const Period& period) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const DayKey day = period.yyyymmdd();
    switch (period.changeStatus()) {
    case 1: {
        if (auto previous = period.previousStartPeriod())
            getOvulationForCycles({previous->yyyymmdd(), day});
        else
            getOvulationForCycles({day});
        break;
    }
    case 2: {
        std::set<std::int64_t> cycles{day};
        if (auto previous = period.previousStartPeriod()) cycles.insert(previous->yyyymmdd());
        const DayKey old = period.oldYYYYMMDD();
        if (old != day) {
            // The cycle keyed by the old day is gone; the one before it has grown.
            removeOvulationsOfCycle(old);
            if (auto before = Period::startPeriodBeforeYYYYMMDD(old)) cycles.insert(before->yyyymmdd());
        }
        getOvulationForCycles(listOf(cycles));
        break;
    }
    case 3:
        removeOvulationsOfCycle(day);
        if (auto before = Period::startPeriodBeforeYYYYMMDD(day)) getOvulationForCycles({before->yyyymmdd()});
        break;
    default:
        break;
    }
}

void MNTtcUpdater::updateOvulationsForNote(const MNNote2& note) {
    MENOLIA_ASSERT_MAIN_THREAD();
    const DayKey day = note.yyyymmdd();
    switch (note.changeStatus()) {
    case 1:
    case 3:
        if (auto start = Period::startPeriodBeforeOrOnYYYYMMDD(day)) getOvulationForCycles({start->yyyymmdd()});
        break;
    case 2: {
        std::optional<DayKey> a, b;
        if (auto start = Period::startPeriodBeforeOrOnYYYYMMDD(day)) a = start->yyyymmdd();
        const DayKey old = note.oldYYYYMMDD();
        if (old != 0 && old != day)
            if (auto start = Period::startPeriodBeforeOrOnYYYYMMDD(old)) b = start->yyyymmdd();
        std::vector<std::int64_t> cycles;
        if (a && b && *a != *b) cycles = *b < *a ? std::vector<std::int64_t>{*b, *a} : std::vector<std::int64_t>{*a, *b};
        else if (a) cycles = {*a};
        else if (b) cycles = {*b};
        getOvulationForCycles(cycles);
        break;
    }
    default:
        break;
    }
}

void MNTtcUpdater::matchStartPeriodsWithOvulations() {
    MENOLIA_ASSERT_MAIN_THREAD();
    if (MNDataStore::defaultStore().status() == DataStoreStatusOpening || !MNOvulation::database()) return;
    const std::set<DayKey> starts = Period::startPeriodsYYYYMMDDSet();
    const std::set<std::int64_t> stored = MNOvulation::ovulationsCycleSet();
    for (std::int64_t cycle : stored)
        if (!starts.count(cycle)) removeOvulationsOfCycle(cycle);
    std::vector<std::int64_t> missing;
    for (DayKey start : starts)
        if (!stored.count(start)) missing.push_back(start);
    if (!missing.empty()) getOvulationForCycles(missing);
}

void MNTtcUpdater::moveOvulationTo(std::int64_t day, float coverline, std::int64_t cycle) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto record = MNOvulation::ovulationWithCycle(cycle);
    if (!record) return;
    updateOvulationsWithTTCJSResult(
        evaluate(TtcCalls::getOvulationWithCoverlineCall(record->dataToTTCJS(), coverline, day)));
}

json MNTtcUpdater::notesDataForCycle(std::int64_t cycle) {
    MENOLIA_ASSERT_MAIN_THREAD();
    return TtcCalls::notesOfCycle(cycle, TtcCalls::excludedNoteAttributes());
}

void MNTtcUpdater::getOvulationForCycles(const std::vector<std::int64_t>& cycles) {
    MENOLIA_ASSERT_MAIN_THREAD();
    json notes = json::array();
    // Each cycle's block goes in front: the last listed cycle's notes come first.
    for (std::int64_t cycle : cycles) {
        json block = notesDataForCycle(cycle);
        block.insert(block.end(), notes.begin(), notes.end());
        notes = std::move(block);
    }
    json list = json::array();
    for (std::int64_t cycle : cycles) list.push_back(cycle);
    updateOvulationsWithTTCJSResult(evaluate(TtcCalls::getOvulationsCall(list, TtcCalls::dataDocument(std::move(notes)))));
}

void MNTtcUpdater::updateOvulationsWithTTCJSResult(const std::string& text) {
    MENOLIA_ASSERT_MAIN_THREAD();
    auto reply = TtcBridge::parseOvulationsReply(text);
    if (!reply || !TtcBridge::storeOvulationsReply(*reply)) return;
    foundation::NotificationCenter::defaultCenter().post(MNOvulationsChangedNotification, nullptr, this);
}
