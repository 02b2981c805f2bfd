#pragma once
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"
#include "platform/notifications/Request.h"

namespace notifications {

// Kinds of notification the user may allow (bit set).
inline constexpr unsigned kTypeNone = 0;
inline constexpr unsigned kTypeBadge = 1;
inline constexpr unsigned kTypeSound = 2;
inline constexpr unsigned kTypeAlert = 4;

// How a notification that arrives while the application is in front is shown (bit set).
inline constexpr unsigned kPresentNone = 0;
inline constexpr unsigned kPresentBadge = 1;
inline constexpr unsigned kPresentSound = 2;
inline constexpr unsigned kPresentAlert = 4;

struct Settings {
    unsigned types = kTypeNone;
    bool operator==(const Settings&) const = default;
};

// One notification that reached the user.
struct Delivery {
    Request request;          // for a push message: userInfo is the payload
    foundation::Date fireDate; // the occurrence delivered
    bool remote = false;
    bool inForeground = false; // arrived while the application was active
    unsigned presentation = kPresentNone; // the delegate's answer when in front
};

// What the application is told. Every method is optional.
class Delegate {
public:
    virtual ~Delegate() = default;
    // A notification arrived while the application is active; answers how to show it.
    virtual unsigned willPresent(const Delivery&) { return kPresentNone; }
    // The user opened a delivered notification.
    virtual void didOpen(const Delivery&) {}
    virtual void didRegisterSettings(const Settings&) {}
    virtual void didRegisterForRemoteNotifications(const std::vector<std::uint8_t>& deviceToken) {}
    virtual void didFailToRegisterForRemoteNotifications(const foundation::Error&) {}
};

// The local notifications of the application: pending requests delivered on the main run loop
// as the wall clock passes their dates, the icon badge, the user's permission and push
// registration. With a file, the pending requests, the delivered list, the badge and the
// identifiers outlive the process as they do on a phone. Main thread only.
class Center {
public:
    // The platform keeps this many pending requests; beyond it the one firing last is dropped.
    static constexpr std::size_t kMaximumPending = 64;
    // The file keeps this many of the latest deliveries.
    static constexpr std::size_t kMaximumDeliveredKept = 100;

    static Center& shared();

    // Schedules a copy of `request` and returns its identifier. A one-shot request whose date
    // has passed is delivered at the next turn of the loop; a repeating one first fires at its
    // next occurrence after now. A date that is not a finite number schedules nothing (0).
    std::uint64_t schedule(Request request);
    // Pending requests in delivery order (next occurrence, then order of scheduling).
    std::vector<Request> pending() const;
    // When a pending request is delivered next; none when it is not pending.
    foundation::OptionalDate nextDelivery(std::uint64_t identifier) const;
    bool cancel(std::uint64_t identifier);
    bool cancel(const Request& request) { return cancel(request.identifier); }
    void cancelAll();

    int applicationIconBadgeNumber() const;
    void setApplicationIconBadgeNumber(int number);

    // Whether the application is active: notifications then go to willPresent.
    void setApplicationActive(bool active);
    bool applicationActive() const;
    void setDelegate(std::weak_ptr<Delegate> delegate);
    // The host that shows notifications on its own screen (a desktop) hears of each one as it
    // reaches the user, after the delegate said how to show one that arrives in front.
    void setDeliveryObserver(std::function<void(const Delivery&)> observer);

    // Asks the user the first time; the answer reaches the delegate on the main loop.
    void registerSettings(Settings requested);
    Settings currentSettings() const;

    void registerForRemoteNotifications();
    void unregisterForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const;

    // Delivers every request that is due by the wall clock. The loop calls it by itself, also
    // when the wall clock was set or the day turned; call it after setting the wall clock or the
    // time zone by hand to deliver at once. Requests fire at their clock time in the zone current
    // then; a wall clock set back brings a repeating request back to its first occurrence after
    // the new time. While a reviewer is set, a request that reaches the running program a minute
    // or more after its time (and after it was scheduled) is late: it is held and reviewed as a
    // missed one is, then shown in front or not, as the application is.
    void deliverDueNotifications();

    // Where the state is kept across runs (empty: in memory only); call it at start. Replaces
    // the state by the file's (none when there is no file yet). What came due while the program
    // was not running is delivered once the application is active, as arriving in front: a
    // one-shot request at its date, a repeating one once, for its latest occurrence, after
    // which it moves on to its next. A file that cannot be read whole (a damaged entry, a file
    // cut short, one of a later version) is moved aside beside it (".unreadable"), never to be
    // written over, and the centre keeps what it could read of it (nothing of another version's)
    // and writes that at once; the answer says so. Every later change is written on the next
    // turn of the main loop.
    std::optional<foundation::Error> setFile(const std::filesystem::path& file);
    // Whether pending requests kept in the file could not be read at the last setFile: true
    // once, so that whoever scheduled them schedules them again.
    bool takeLostRequests();

    // What came due while the program was not running, before it is shown: each request with
    // the latest occurrence it missed.
    struct Missed {
        Request request;
        foundation::Date occurrence;
    };
    std::vector<Missed> missed() const;
    // While held, what was missed waits even in front, so that the application can first leave
    // out what no longer applies and say which day the rest was for. Letting go shows it at once
    // (what was missed while closed, once the application is in front).
    void holdMissed(bool hold);
    // Who reviews what was missed or came late (with missed(), dropMissed() and setMissedText())
    // and then lets go with holdMissed(false); asked on the main loop each time a request comes
    // late while nothing is held. Without one, a late request is shown as it is.
    void setMissedReviewer(std::function<void()> reviewer);
    // The missed occurrence is not shown: a one-shot request goes, a repeating one moves on to
    // its next occurrence. False when the request is not pending or missed nothing.
    bool dropMissed(std::uint64_t identifier);
    // The missed occurrence is shown with this text in place of the request's own.
    bool setMissedText(std::uint64_t identifier, std::string text);
    // Puts a pending request into a thread (requests kept by an earlier version have none).
    bool setThread(std::uint64_t identifier, std::string thread);
    std::filesystem::path file() const;
    // Writes a change still waiting for the loop now (for termination and the background).
    // False when there is no file or the write failed.
    bool synchronize();

    // Tests and the headless host.
    std::vector<Delivery> delivered() const;
    void open(const Delivery& delivery);                 // the user opens it
    void receiveRemoteNotification(nlohmann::json payload); // a push message arrives
    void setPermissionAnswer(unsigned types);          // what the user allows when asked
    void setAllowedTypes(unsigned types);              // the user changes it in the settings
    std::vector<Settings> settingsRequests() const;    // every registerSettings call
    void setRemoteDeviceToken(std::optional<std::vector<std::uint8_t>> token); // none: fails
    // Tests: forgets everything, the file too (unwritten changes are dropped, as in a crash).
    void reset();

    struct Impl;
private:
    Center();
    void askForReview();
    std::unique_ptr<Impl> impl_;
};

} // namespace notifications
