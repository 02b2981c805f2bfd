#include "platform/notifications/Center.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <utility>

#include "platform/foundation/Clock.h"
#include "platform/foundation/Folders.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"
#include "platform/foundation/TimeChange.h"
#include "platform/notifications/StateFile.h"

namespace notifications {
namespace {

using foundation::Clock;
using foundation::Date;

// The loop's timer and the wall clock are rounded apart by less than this.
constexpr double kDueTolerance = 0.001;
// A wall clock this much behind the last one seen was set back by hand (or by the network).
constexpr double kClockSetBack = 1.0;
// Shown this long after its time (a machine asleep, a wall clock set forward, a loop held up), a
// request is late: it is shown as a missed one is.
constexpr double kLate = 60.0;
constexpr unsigned kAllTypes = kTypeBadge | kTypeSound | kTypeAlert;

using Entry = PendingEntry;

} // namespace

struct Center::Impl {
    mutable foundation::Mutex mutex;
    std::vector<Entry> pending GUARDED_BY(mutex); // in delivery order
    std::vector<Delivery> delivered GUARDED_BY(mutex);
    std::uint64_t nextIdentifier GUARDED_BY(mutex) = 1;
    std::shared_ptr<foundation::Timer> timer GUARDED_BY(mutex);
    foundation::OptionalDate seen GUARDED_BY(mutex); // the latest wall clock the centre went by

    std::filesystem::path file GUARDED_BY(mutex);
    bool changed GUARDED_BY(mutex) = false; // a change waits for its write
    bool writeFailed GUARDED_BY(mutex) = false;
    std::shared_ptr<foundation::Timer> writeTimer GUARDED_BY(mutex);
    bool lostRequests GUARDED_BY(mutex) = false; // the last file read lost pending requests
    bool holdingMissed GUARDED_BY(mutex) = false;
    std::function<void()> reviewer GUARDED_BY(mutex);

    int badge GUARDED_BY(mutex) = 0;
    bool active GUARDED_BY(mutex) = false;
    std::weak_ptr<Delegate> delegate GUARDED_BY(mutex);
    std::function<void(const Delivery&)> observer GUARDED_BY(mutex);

    Settings allowed GUARDED_BY(mutex);
    bool asked GUARDED_BY(mutex) = false;
    unsigned answer GUARDED_BY(mutex) = kAllTypes;
    std::vector<Settings> settingsRequests GUARDED_BY(mutex);

    std::optional<std::vector<std::uint8_t>> deviceToken GUARDED_BY(mutex);
    bool remoteRegistered GUARDED_BY(mutex) = false;

    void sortPending() REQUIRES(mutex) {
        std::stable_sort(pending.begin(), pending.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.request.identifier < b.request.identifier;
        });
    }

    // One timer for the earliest pending request; every change sets it again. Lock held.
    void rearm() REQUIRES(mutex) {
        if (timer) timer->invalidate();
        timer.reset();
        // What was missed while the program was closed waits for the application in front.
        auto next = std::find_if(pending.begin(), pending.end(), [&](const Entry& e) REQUIRES(mutex) {
            return !e.missed || (!holdingMissed && (active || !e.whileClosed));
        });
        if (next == pending.end()) return;
        double delay = std::max(0.0, next->due.timeIntervalSince(Clock::now()));
        timer = foundation::RunLoop::main().scheduleTimer(
            delay, false, [](foundation::Timer&) { Center::shared().deliverDueNotifications(); });
    }

    // Writes on the next turn of the loop, so that a burst of changes costs one write. Lock held.
    void noteChange() REQUIRES(mutex) {
        changed = true;
        if (file.empty() || (writeTimer && writeTimer->isValid())) return;
        writeTimer = foundation::RunLoop::main().scheduleTimer(
            0, false, [](foundation::Timer&) { Center::shared().synchronize(); });
    }

    SavedState savedState() const REQUIRES(mutex) {
        SavedState state;
        state.pending = pending;
        const std::size_t skip =
            delivered.size() > kMaximumDeliveredKept ? delivered.size() - kMaximumDeliveredKept : 0;
        state.delivered.assign(delivered.begin() + static_cast<std::ptrdiff_t>(skip), delivered.end());
        state.badge = badge;
        state.nextIdentifier = nextIdentifier;
        state.seen = seen;
        return state;
    }

    void clearKeptState() REQUIRES(mutex) {
        lostRequests = false;
        pending.clear();
        delivered.clear();
        nextIdentifier = 1;
        badge = 0;
        seen.reset();
    }

    // Due times are kept on the clock of the zone now current, so that a reminder fires at its
    // clock time after a change of zone. When the wall clock was set back, a repeating request
    // falls due again at its first occurrence after now rather than staying where the later
    // clock had moved it. Answers whether anything moved. Lock held.
    bool followZoneAndClock(Date now) REQUIRES(mutex) {
        const bool setBack = seen && now < seen->addingTimeInterval(-kClockSetBack);
        seen = now;
        bool moved = false;
        for (Entry& entry : pending) {
            if (setBack && entry.request.repeat != Repeat::None)
                if (auto k = nextOccurrence(entry.request, now); k && *k < entry.occurrence) entry.occurrence = *k;
            const Date first = occurrenceDate(entry.request, 0);
            const Date due = occurrenceDate(entry.request, entry.occurrence);
            if (first != entry.request.fireDate || due != entry.due) {
                entry.request.fireDate = first;
                entry.due = due;
                moved = true;
            }
        }
        if (moved) {
            sortPending();
            noteChange();
        }
        return moved;
    }

    // After a change of zone or clock, before anything is read or delivered. Lock held.
    void follow() REQUIRES(mutex) {
        if (followZoneAndClock(Clock::now())) rearm();
    }

    // Marks what reaches the running program late as missed and, when someone reviews what was
    // missed, holds it for the review, asked on the loop. Lock held.
    void holdLate(Date now) REQUIRES(mutex) {
        if (!reviewer) return;
        const Date by = now.addingTimeInterval(kDueTolerance);
        bool any = false;
        for (Entry& entry : pending) {
            if (entry.due > by) break;
            const Date from = entry.scheduledAt && *entry.scheduledAt > entry.due ? *entry.scheduledAt : entry.due;
            if (entry.missed || now.timeIntervalSince(from) < kLate) continue;
            entry.missed = true;
            any = true;
        }
        if (!any || holdingMissed) return;
        holdingMissed = true;
        foundation::dispatchMain([] { Center::shared().askForReview(); });
    }

    // Takes what is due by `now` out of the pending list: a one-shot request goes; a repeating
    // one is shown once, for its latest occurrence however many passed (as the phone shows it),
    // and moves on to its next. So is a thread: of its requests due together only the latest
    // occurrence is shown. What was missed waits while it is held, and what was missed while
    // closed also for the application in front. Lock held.
    std::vector<Delivery> takeDue(Date now, bool inForeground) REQUIRES(mutex) {
        holdLate(now);
        std::vector<Delivery> due;
        const Date by = now.addingTimeInterval(kDueTolerance);
        for (auto it = pending.begin(); it != pending.end() && it->due <= by;) {
            if (it->missed && ((it->whileClosed && !inForeground) || holdingMissed)) {
                ++it;
                continue;
            }
            const long last = latestDue(*it, by);
            due.push_back(Delivery{it->request, occurrenceDate(it->request, last), false, inForeground, kPresentNone});
            if (it->missed && it->missedText) due.back().request.alertBody = *it->missedText;
            it->missedText.reset();
            if (it->request.repeat == Repeat::None) {
                it = pending.erase(it);
            } else {
                it->occurrence = last + 1;
                it->due = occurrenceDate(it->request, it->occurrence);
                it->missed = it->whileClosed = false;
                ++it;
            }
        }
        sortPending();
        return latestOfEachThread(std::move(due));
    }

    // The latest occurrence of the entry that is due by `by`.
    static long latestDue(const Entry& entry, Date by) {
        return std::max(entry.occurrence, lastOccurrence(entry.request, by).value_or(entry.occurrence));
    }

    Entry* findPending(std::uint64_t identifier) REQUIRES(mutex) {
        for (Entry& entry : pending)
            if (entry.request.identifier == identifier) return &entry;
        return nullptr;
    }

    // One reminder's occurrences that came due together (a run of one-shot days missed while
    // closed) are one notification, not a burst of the same text.
    static std::vector<Delivery> latestOfEachThread(std::vector<Delivery> due) {
        std::map<std::string, std::size_t> latest; // thread: the index of its latest delivery
        for (std::size_t i = 0; i < due.size(); ++i) {
            const std::string& thread = due[i].request.thread;
            if (thread.empty()) continue;
            auto [it, added] = latest.emplace(thread, i);
            if (!added && !(due[i].fireDate < due[it->second].fireDate)) it->second = i;
        }
        std::vector<Delivery> kept;
        for (std::size_t i = 0; i < due.size(); ++i) {
            const std::string& thread = due[i].request.thread;
            if (thread.empty() || latest[thread] == i) kept.push_back(std::move(due[i]));
        }
        return kept;
    }

    std::shared_ptr<Delegate> currentDelegate() const {
        foundation::MutexLock lock(mutex);
        return delegate.lock();
    }
};

Center::Center() : impl_(std::make_unique<Impl>()) {
    // A clock set or a day turned while the loop slept on the boot clock: what came due goes now.
    foundation::TimeChanges::addHandler([] { Center::shared().deliverDueNotifications(); });
}

Center& Center::shared() {
    // Every call reaches the centre through here.
    MENOLIA_ASSERT_MAIN_THREAD();
    static Center center;
    return center;
}

std::uint64_t Center::schedule(Request request) {
    // A date that is no number cannot be ordered or delivered.
    if (!std::isfinite(request.fireDate.timeIntervalSince1970())) return 0;
    foundation::MutexLock lock(impl_->mutex);
    const Date now = Clock::now();
    impl_->followZoneAndClock(now);
    request.identifier = impl_->nextIdentifier++;
    // The clock time it was given for, kept whatever zone comes.
    if (!request.wallClock) request.wallClock = wallClockOf(request.fireDate);
    request.fireDate = occurrenceDate(request, 0);
    long occurrence = 0;
    if (request.repeat != Repeat::None && request.fireDate < now) occurrence = nextOccurrence(request, now).value_or(0);
    const Date due = occurrenceDate(request, occurrence);
    const std::uint64_t identifier = request.identifier;
    impl_->pending.push_back(Entry{std::move(request), due, occurrence});
    impl_->pending.back().scheduledAt = now;
    impl_->sortPending();
    while (impl_->pending.size() > kMaximumPending) impl_->pending.pop_back();
    impl_->rearm();
    impl_->noteChange();
    return identifier;
}

std::vector<Request> Center::pending() const {
    foundation::MutexLock lock(impl_->mutex);
    impl_->follow();
    std::vector<Request> out;
    out.reserve(impl_->pending.size());
    for (const auto& entry : impl_->pending) out.push_back(entry.request);
    return out;
}

foundation::OptionalDate Center::nextDelivery(std::uint64_t identifier) const {
    foundation::MutexLock lock(impl_->mutex);
    impl_->follow();
    for (const auto& entry : impl_->pending)
        if (entry.request.identifier == identifier) return entry.due;
    return std::nullopt;
}

bool Center::cancel(std::uint64_t identifier) {
    foundation::MutexLock lock(impl_->mutex);
    auto it = std::find_if(impl_->pending.begin(), impl_->pending.end(),
                           [&](const Entry& e) { return e.request.identifier == identifier; });
    if (it == impl_->pending.end()) return false;
    impl_->pending.erase(it);
    impl_->rearm();
    impl_->noteChange();
    return true;
}

void Center::cancelAll() {
    foundation::MutexLock lock(impl_->mutex);
    if (impl_->pending.empty()) return;
    impl_->pending.clear();
    impl_->rearm();
    impl_->noteChange();
}

int Center::applicationIconBadgeNumber() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->badge;
}

void Center::setApplicationIconBadgeNumber(int number) {
    foundation::MutexLock lock(impl_->mutex);
    if (impl_->badge == number) return;
    impl_->badge = number;
    impl_->noteChange();
}

void Center::setApplicationActive(bool active) {
    foundation::MutexLock lock(impl_->mutex);
    if (impl_->active == active) return;
    impl_->active = active;
    // What was missed while closed is shown at the next turn of the loop once in front.
    if (std::any_of(impl_->pending.begin(), impl_->pending.end(), [](const Entry& e) { return e.whileClosed; }))
        impl_->rearm();
}

bool Center::applicationActive() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->active;
}

void Center::setDeliveryObserver(std::function<void(const Delivery&)> observer) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->observer = std::move(observer);
}

void Center::setDelegate(std::weak_ptr<Delegate> delegate) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

void Center::registerSettings(Settings requested) {
    {
        foundation::MutexLock lock(impl_->mutex);
        impl_->settingsRequests.push_back(requested);
    }
    foundation::dispatchMain([this, requested] {
        Settings answered;
        {
            foundation::MutexLock lock(impl_->mutex);
            // The user is asked once; later registrations keep what was answered.
            if (!impl_->asked) {
                impl_->asked = true;
                impl_->allowed.types = requested.types & impl_->answer;
            }
            answered = impl_->allowed;
        }
        if (auto delegate = impl_->currentDelegate()) delegate->didRegisterSettings(answered);
    });
}

Settings Center::currentSettings() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->allowed;
}

void Center::registerForRemoteNotifications() {
    foundation::dispatchMain([this] {
        std::optional<std::vector<std::uint8_t>> token;
        {
            foundation::MutexLock lock(impl_->mutex);
            token = impl_->deviceToken;
            impl_->remoteRegistered = token.has_value();
        }
        auto delegate = impl_->currentDelegate();
        if (!delegate) return;
        if (token)
            delegate->didRegisterForRemoteNotifications(*token);
        else
            delegate->didFailToRegisterForRemoteNotifications(foundation::Error::withDescription(
                "notifications", 1, "Push messages are not available on this device."));
    });
}

void Center::unregisterForRemoteNotifications() {
    foundation::MutexLock lock(impl_->mutex);
    impl_->remoteRegistered = false;
}

bool Center::isRegisteredForRemoteNotifications() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->remoteRegistered;
}

void Center::deliverDueNotifications() {
    std::vector<Delivery> due;
    {
        foundation::MutexLock lock(impl_->mutex);
        const Date now = Clock::now();
        impl_->followZoneAndClock(now);
        due = impl_->takeDue(now, impl_->active);
        impl_->rearm();
        if (!due.empty()) impl_->noteChange();
    }
    for (auto& delivery : due) {
        auto delegate = impl_->currentDelegate();
        if (delivery.inForeground && delegate) delivery.presentation = delegate->willPresent(delivery);
        std::function<void(const Delivery&)> observer;
        {
            foundation::MutexLock lock(impl_->mutex);
            if (delivery.request.badgeNumber && (!delivery.inForeground || (delivery.presentation & kPresentBadge)))
                impl_->badge = *delivery.request.badgeNumber;
            impl_->delivered.push_back(delivery);
            observer = impl_->observer;
        }
        if (observer) observer(delivery);
    }
}

std::optional<foundation::Error> Center::setFile(const std::filesystem::path& file) {
    std::optional<foundation::Error> problem;
    foundation::MutexLock lock(impl_->mutex);
    if (impl_->writeTimer) impl_->writeTimer->invalidate();
    impl_->writeTimer.reset();
    impl_->file = file;
    impl_->changed = false;
    impl_->writeFailed = false;
    impl_->clearKeptState();
    if (file.empty()) {
        impl_->rearm();
        return std::nullopt;
    }

    std::error_code ec;
    const bool exists = std::filesystem::exists(file, ec) || ec;
    std::optional<SavedState> state;
    if (exists) {
        const auto text = foundation::readFile(file);
        if (text) state = decodeState(*text);
        if (!state || state->damaged) {
            impl_->lostRequests = !state || state->pendingLost;
            const bool later = text && !state && isLaterFormat(*text);
            const std::string what = later ? "The notifications file was written by a later version"
                                   : state ? "Part of the notifications file could not be read"
                                           : "The notifications file could not be read";
            const std::string kept = state ? "what could be read is kept" : "scheduled notifications start empty";
            // Kept for whoever can mend or read it; no write of this version may replace it.
            const auto aside = foundation::keepFileAside(file, ".unreadable");
            if (aside.empty()) {
                impl_->file.clear();
                problem = foundation::Error::withDescription(
                    "notifications", 2,
                    what + " (" + file.string() + ") and could not be moved aside; " + kept +
                        ", in memory only.");
            } else {
                problem = foundation::Error::withDescription(
                    "notifications", 2, what + " and was kept as " + aside.string() + "; " + kept + ".");
            }
        }
    }
    if (state) {
        impl_->pending = std::move(state->pending);
        impl_->delivered = std::move(state->delivered);
        impl_->badge = state->badge;
        // Identifiers are never given twice, whatever the file says.
        std::uint64_t unused = std::max<std::uint64_t>(state->nextIdentifier, 1);
        for (const Entry& entry : impl_->pending) unused = std::max(unused, entry.request.identifier + 1);
        for (const Delivery& delivery : impl_->delivered) unused = std::max(unused, delivery.request.identifier + 1);
        impl_->nextIdentifier = unused;

        impl_->seen = state->seen;
        bool moved = impl_->followZoneAndClock(Clock::now());
        // What came due while the program was not running was not shown: it is, once the
        // application is in front, as it would have been then.
        const Date by = Clock::now().addingTimeInterval(kDueTolerance);
        for (Entry& entry : impl_->pending) entry.missed = entry.whileClosed = entry.due <= by;
        if (impl_->pending.size() > kMaximumPending) {
            impl_->pending.resize(kMaximumPending);
            moved = true;
        }
        // What was read of a damaged file is written whole at once.
        if (moved || state->damaged) impl_->noteChange();
    }
    impl_->rearm();
    return problem;
}

bool Center::takeLostRequests() {
    foundation::MutexLock lock(impl_->mutex);
    return std::exchange(impl_->lostRequests, false);
}

std::vector<Center::Missed> Center::missed() const {
    foundation::MutexLock lock(impl_->mutex);
    impl_->follow();
    const Date by = Clock::now().addingTimeInterval(kDueTolerance);
    std::vector<Missed> out;
    for (const Entry& entry : impl_->pending)
        if (entry.missed) out.push_back({entry.request, occurrenceDate(entry.request, Impl::latestDue(entry, by))});
    return out;
}

void Center::holdMissed(bool hold) {
    {
        foundation::MutexLock lock(impl_->mutex);
        if (impl_->holdingMissed == hold) return;
        impl_->holdingMissed = hold;
        impl_->rearm();
        if (hold || std::none_of(impl_->pending.begin(), impl_->pending.end(), [&](const Entry& e) REQUIRES(impl_->mutex) {
                return e.missed && (impl_->active || !e.whileClosed);
            }))
            return;
    }
    // Shown now, before anything the application does next can move it.
    deliverDueNotifications();
}

bool Center::dropMissed(std::uint64_t identifier) {
    foundation::MutexLock lock(impl_->mutex);
    Entry* entry = impl_->findPending(identifier);
    if (!entry || !entry->missed) return false;
    if (entry->request.repeat == Repeat::None) {
        impl_->pending.erase(impl_->pending.begin() + (entry - impl_->pending.data()));
    } else {
        entry->occurrence = Impl::latestDue(*entry, Clock::now().addingTimeInterval(kDueTolerance)) + 1;
        entry->due = occurrenceDate(entry->request, entry->occurrence);
        entry->missed = entry->whileClosed = false;
        entry->missedText.reset();
        impl_->sortPending();
    }
    impl_->rearm();
    impl_->noteChange();
    return true;
}

bool Center::setMissedText(std::uint64_t identifier, std::string text) {
    foundation::MutexLock lock(impl_->mutex);
    Entry* entry = impl_->findPending(identifier);
    if (!entry || !entry->missed) return false;
    entry->missedText = std::move(text);
    return true;
}

void Center::setMissedReviewer(std::function<void()> reviewer) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->reviewer = std::move(reviewer);
}

void Center::askForReview() {
    std::function<void()> reviewer;
    {
        foundation::MutexLock lock(impl_->mutex);
        reviewer = impl_->reviewer;
    }
    // With nobody to review it any more, what was held is shown as it is.
    if (reviewer) reviewer();
    else holdMissed(false);
}

bool Center::setThread(std::uint64_t identifier, std::string thread) {
    foundation::MutexLock lock(impl_->mutex);
    Entry* entry = impl_->findPending(identifier);
    if (!entry) return false;
    if (entry->request.thread != thread) {
        entry->request.thread = std::move(thread);
        impl_->noteChange();
    }
    return true;
}

std::filesystem::path Center::file() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->file;
}

bool Center::synchronize() {
    std::filesystem::path file;
    std::string text;
    {
        foundation::MutexLock lock(impl_->mutex);
        if (impl_->file.empty()) return false;
        if (impl_->writeTimer) impl_->writeTimer->invalidate();
        impl_->writeTimer.reset();
        if (!impl_->changed) return true;
        file = impl_->file;
        text = encodeState(impl_->savedState());
        impl_->changed = false;
    }
    const bool written = foundation::writeFileAtomically(file, text);
    foundation::MutexLock lock(impl_->mutex);
    if (!written) {
        // Tried again with the next change, and at termination.
        impl_->changed = true;
        if (!impl_->writeFailed)
            std::fprintf(stderr, "notifications: cannot write %s; scheduled notifications may be lost\n",
                         file.c_str());
    }
    impl_->writeFailed = !written;
    return written;
}

std::vector<Delivery> Center::delivered() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->delivered;
}

void Center::open(const Delivery& delivery) {
    if (auto delegate = impl_->currentDelegate()) delegate->didOpen(delivery);
}

void Center::receiveRemoteNotification(nlohmann::json payload) {
    Delivery delivery;
    delivery.request.userInfo = std::move(payload);
    delivery.request.sound.clear();
    delivery.fireDate = Clock::now();
    delivery.remote = true;
    delivery.inForeground = applicationActive();
    auto delegate = impl_->currentDelegate();
    if (delivery.inForeground && delegate) delivery.presentation = delegate->willPresent(delivery);
    std::function<void(const Delivery&)> observer;
    {
        foundation::MutexLock lock(impl_->mutex);
        impl_->delivered.push_back(delivery);
        impl_->noteChange();
        observer = impl_->observer;
    }
    if (observer) observer(delivery);
}

void Center::setPermissionAnswer(unsigned types) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->answer = types;
}

void Center::setAllowedTypes(unsigned types) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->asked = true;
    impl_->allowed.types = types;
}

std::vector<Settings> Center::settingsRequests() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->settingsRequests;
}

void Center::setRemoteDeviceToken(std::optional<std::vector<std::uint8_t>> token) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->deviceToken = std::move(token);
}

void Center::reset() {
    foundation::MutexLock lock(impl_->mutex);
    impl_->observer = nullptr;
    if (impl_->timer) impl_->timer->invalidate();
    impl_->timer.reset();
    if (impl_->writeTimer) impl_->writeTimer->invalidate();
    impl_->writeTimer.reset();
    impl_->file.clear();
    impl_->changed = false;
    impl_->writeFailed = false;
    impl_->clearKeptState();
    impl_->holdingMissed = false;
    impl_->reviewer = nullptr;
    impl_->active = false;
    impl_->delegate.reset();
    impl_->allowed = Settings{};
    impl_->asked = false;
    impl_->answer = kAllTypes;
    impl_->settingsRequests.clear();
    impl_->deviceToken.reset();
    impl_->remoteRegistered = false;
}

} // namespace notifications
