#pragma once
#include <any>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/foundation/UserInfo.h"

namespace foundation {

struct Notification {
    std::string name;
    UserInfo userInfo;       // null when there is none
    std::any object;         // the sender, when it matters
};

// Keeps an observer registered while it lives; releasing it (destruction or reset) removes it.
class ObserverToken {
public:
    ObserverToken() = default;
    ObserverToken(ObserverToken&&) noexcept = default;
    ObserverToken& operator=(ObserverToken&&) noexcept;
    ObserverToken(const ObserverToken&) = delete;
    ObserverToken& operator=(const ObserverToken&) = delete;
    ~ObserverToken();
    void reset();
    bool active() const { return static_cast<bool>(entry_); }

    struct Entry;
private:
    friend class NotificationCenter;
    explicit ObserverToken(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    std::shared_ptr<Entry> entry_;
};

// Named notifications delivered synchronously, on the posting thread, to the observers of that
// name in the order they registered. Post from the main loop (or use postOnMain).
class NotificationCenter {
public:
    using Observer = std::function<void(const Notification&)>;

    static NotificationCenter& defaultCenter();

    // An empty name observes every notification.
    [[nodiscard]] ObserverToken addObserver(const std::string& name, Observer observer);
    // Without user info (null); the overloads taking one need <nlohmann/json.hpp> at the call.
    void post(const std::string& name, std::nullptr_t = nullptr, std::any object = {});
    void post(const std::string& name, nlohmann::json userInfo, std::any object = {});
    // Posts on the main loop.
    void postOnMain(const std::string& name, std::nullptr_t = nullptr);
    void postOnMain(const std::string& name, nlohmann::json userInfo);

    size_t observerCount(const std::string& name) const;
    void removeAllObservers(); // tests

    struct Impl;
private:
    NotificationCenter();
    std::shared_ptr<Impl> impl_;
};

} // namespace foundation
