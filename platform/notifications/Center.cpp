#include "platform/notifications/Center.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/foundation/Clock.h"
#include "platform/foundation/RunLoop.h"

namespace notifications {
namespace {

using foundation::Clock;
using foundation::Date;

// The loop's timer and the wall clock are rounded apart by less than this.
constexpr double kDueTolerance = 0.001;
constexpr unsigned kAllTypes = kTypeBadge | kTypeSound | kTypeAlert;

struct Entry {
    Request request;
    Date due;
};

} // namespace

struct Center::Impl {
    mutable std::mutex mutex;
    std::vector<Entry> pending; // in delivery order
    std::vector<Delivery> delivered;
    std::uint64_t nextIdentifier = 1;
    std::shared_ptr<foundation::Timer> timer;

    int badge = 0;
    bool active = false;
    std::weak_ptr<Delegate> delegate;

    Settings allowed;
    bool asked = false;
    unsigned answer = kAllTypes;
    std::vector<Settings> settingsRequests;

    std::optional<std::vector<std::uint8_t>> deviceToken;
    bool remoteRegistered = false;

    void sortPending() {
        std::stable_sort(pending.begin(), pending.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.request.identifier < b.request.identifier;
        });
    }

    // One timer for the earliest pending request; every change sets it again. Lock held.
    void rearm() {
        if (timer) timer->invalidate();
        timer.reset();
        if (pending.empty()) return;
        double delay = std::max(0.0, pending.front().due.timeIntervalSince(Clock::now()));
        timer = foundation::RunLoop::main().scheduleTimer(
            delay, false, [](foundation::Timer&) { Center::shared().deliverDueNotifications(); });
    }

    std::shared_ptr<Delegate> currentDelegate() const {
        std::lock_guard lock(mutex);
        return delegate.lock();
    }
};

Center::Center() : impl_(std::make_unique<Impl>()) {}

Center& Center::shared() {
    static Center center;
    return center;
}

std::uint64_t Center::schedule(Request request) {
    // A date that is no number cannot be ordered or delivered.
    if (!std::isfinite(request.fireDate.timeIntervalSince1970())) return 0;
    std::lock_guard lock(impl_->mutex);
    const Date now = Clock::now();
    request.identifier = impl_->nextIdentifier++;
    Date due = request.fireDate;
    if (request.repeat != Repeat::None && due < now) due = nextFireDate(request, now).value_or(due);
    const std::uint64_t identifier = request.identifier;
    impl_->pending.push_back(Entry{std::move(request), due});
    impl_->sortPending();
    while (impl_->pending.size() > kMaximumPending) impl_->pending.pop_back();
    impl_->rearm();
    return identifier;
}

std::vector<Request> Center::pending() const {
    std::lock_guard lock(impl_->mutex);
    std::vector<Request> out;
    out.reserve(impl_->pending.size());
    for (const auto& entry : impl_->pending) out.push_back(entry.request);
    return out;
}

foundation::OptionalDate Center::nextDelivery(std::uint64_t identifier) const {
    std::lock_guard lock(impl_->mutex);
    for (const auto& entry : impl_->pending)
        if (entry.request.identifier == identifier) return entry.due;
    return std::nullopt;
}

bool Center::cancel(std::uint64_t identifier) {
    std::lock_guard lock(impl_->mutex);
    auto it = std::find_if(impl_->pending.begin(), impl_->pending.end(),
                           [&](const Entry& e) { return e.request.identifier == identifier; });
    if (it == impl_->pending.end()) return false;
    impl_->pending.erase(it);
    impl_->rearm();
    return true;
}

void Center::cancelAll() {
    std::lock_guard lock(impl_->mutex);
    impl_->pending.clear();
    impl_->rearm();
}

int Center::applicationIconBadgeNumber() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->badge;
}

void Center::setApplicationIconBadgeNumber(int number) {
    std::lock_guard lock(impl_->mutex);
    impl_->badge = number;
}

void Center::setApplicationActive(bool active) {
    std::lock_guard lock(impl_->mutex);
    impl_->active = active;
}

bool Center::applicationActive() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->active;
}

void Center::setDelegate(std::weak_ptr<Delegate> delegate) {
    std::lock_guard lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

void Center::registerSettings(Settings requested) {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->settingsRequests.push_back(requested);
    }
    foundation::dispatchMain([this, requested] {
        Settings answered;
        {
            std::lock_guard lock(impl_->mutex);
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
    std::lock_guard lock(impl_->mutex);
    return impl_->allowed;
}

void Center::registerForRemoteNotifications() {
    foundation::dispatchMain([this] {
        std::optional<std::vector<std::uint8_t>> token;
        {
            std::lock_guard lock(impl_->mutex);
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
    std::lock_guard lock(impl_->mutex);
    impl_->remoteRegistered = false;
}

bool Center::isRegisteredForRemoteNotifications() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->remoteRegistered;
}

void Center::deliverDueNotifications() {
    std::vector<Delivery> due;
    {
        std::lock_guard lock(impl_->mutex);
        const Date now = Clock::now();
        auto& pending = impl_->pending;
        for (auto it = pending.begin(); it != pending.end() && it->due <= now.addingTimeInterval(kDueTolerance);) {
            due.push_back(Delivery{it->request, it->due, false, impl_->active, kPresentNone});
            // A repeating request fires once however far the clock jumped, then rolls forward.
            auto next = nextFireDate(it->request, std::max(it->due, now));
            if (it->request.repeat == Repeat::None || !next) {
                it = pending.erase(it);
            } else {
                it->due = *next;
                ++it;
            }
        }
        impl_->sortPending();
        impl_->rearm();
    }
    for (auto& delivery : due) {
        auto delegate = impl_->currentDelegate();
        if (delivery.inForeground && delegate) delivery.presentation = delegate->willPresent(delivery);
        std::lock_guard lock(impl_->mutex);
        if (delivery.request.badgeNumber && (!delivery.inForeground || (delivery.presentation & kPresentBadge)))
            impl_->badge = *delivery.request.badgeNumber;
        impl_->delivered.push_back(delivery);
    }
}

std::vector<Delivery> Center::delivered() const {
    std::lock_guard lock(impl_->mutex);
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
    std::lock_guard lock(impl_->mutex);
    impl_->delivered.push_back(std::move(delivery));
}

void Center::setPermissionAnswer(unsigned types) {
    std::lock_guard lock(impl_->mutex);
    impl_->answer = types;
}

void Center::setAllowedTypes(unsigned types) {
    std::lock_guard lock(impl_->mutex);
    impl_->asked = true;
    impl_->allowed.types = types;
}

std::vector<Settings> Center::settingsRequests() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->settingsRequests;
}

void Center::setRemoteDeviceToken(std::optional<std::vector<std::uint8_t>> token) {
    std::lock_guard lock(impl_->mutex);
    impl_->deviceToken = std::move(token);
}

void Center::reset() {
    std::lock_guard lock(impl_->mutex);
    if (impl_->timer) impl_->timer->invalidate();
    impl_->timer.reset();
    impl_->pending.clear();
    impl_->delivered.clear();
    impl_->nextIdentifier = 1;
    impl_->badge = 0;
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
