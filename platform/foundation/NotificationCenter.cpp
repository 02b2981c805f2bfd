/*
 * Delivers named notifications to registered observers. addObserver puts a shared entry on the
 * center's list and hands the caller a token for it; post copies the matching entries under the
 * mutex and calls them after letting it go. Releasing the token clears the entry's active flag,
 * then takes it off the list, so a post under way skips it too.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"

namespace foundation {

struct ObserverToken::Entry {
    std::string name;
    NotificationCenter::Observer observer;
    std::atomic<bool> active{true};
    // Weak, as the center's list owns the entries: a strong pointer would make a cycle.
    std::weak_ptr<NotificationCenter::Impl> center;
};

struct NotificationCenter::Impl {
    mutable Mutex mutex;
    std::vector<std::shared_ptr<ObserverToken::Entry>> entries GUARDED_BY(mutex); // registration order

    void remove(const ObserverToken::Entry* entry) {
        MutexLock lock(mutex);
        std::erase_if(entries, [&](const auto& e) { return e.get() == entry; });
    }
};

ObserverToken& ObserverToken::operator=(ObserverToken&& other) noexcept {
    if (this != &other) {
        // Without this the old entry would stay on the center's list with no token to remove it.
        reset();
        entry_ = std::move(other.entry_);
    }
    return *this;
}

ObserverToken::~ObserverToken() { reset(); }

void ObserverToken::reset() {
    if (!entry_) return;
    entry_->active = false;
    // entry_ still holds the entry here, so the observer is not destroyed under the center's
    // mutex.
    if (auto center = entry_->center.lock()) center->remove(entry_.get());
    entry_.reset();
}

NotificationCenter::NotificationCenter() : impl_(std::make_shared<Impl>()) {}

NotificationCenter& NotificationCenter::defaultCenter() {
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::addObserver(const std::string& name, Observer observer) {
    auto entry = std::make_shared<ObserverToken::Entry>();
    entry->name = name;
    entry->observer = std::move(observer);
    entry->center = impl_;
    MutexLock lock(impl_->mutex);
    impl_->entries.push_back(entry);
    return ObserverToken(entry);
}

void NotificationCenter::post(const std::string& name, std::nullptr_t, std::any object) {
    post(name, nlohmann::json(), std::move(object));
}

void NotificationCenter::post(const std::string& name, nlohmann::json userInfo, std::any object) {
    MENOLIA_ASSERT_MAIN_THREAD();
    Notification notification{name, UserInfo(std::move(userInfo)), std::move(object)};
    // The copy lets an observer add or release others during its call, as the mutex is free by
    // then; one added now waits for the next post.
    std::vector<std::shared_ptr<ObserverToken::Entry>> receivers;
    {
        MutexLock lock(impl_->mutex);
        for (const auto& e : impl_->entries)
            if (e->name.empty() || e->name == name) receivers.push_back(e);
    }
    // An observer released by an earlier one during this post is not called.
    for (const auto& e : receivers)
        if (e->active && e->observer) e->observer(notification);
}

void NotificationCenter::postOnMain(const std::string& name, std::nullptr_t) { postOnMain(name, nlohmann::json()); }

void NotificationCenter::postOnMain(const std::string& name, nlohmann::json userInfo) {
    dispatchMain([name, info = std::move(userInfo)] { defaultCenter().post(name, info); });
}

size_t NotificationCenter::observerCount(const std::string& name) const {
    MutexLock lock(impl_->mutex);
    // Observers with an empty name hear every post but are not counted under another name.
    return static_cast<size_t>(std::count_if(impl_->entries.begin(), impl_->entries.end(),
                                             [&](const auto& e) { return e->name == name; }));
}

void NotificationCenter::removeAllObservers() {
    MutexLock lock(impl_->mutex);
    // Tokens still answer active() until reset, which then finds nothing to remove.
    for (auto& e : impl_->entries) e->active = false;
    impl_->entries.clear();
}

} // namespace foundation
