#pragma once
// The link with an application on the user's paired watch: one session per process, which the
// phone application activates and answers as its delegate. The headless stand-in plays the
// watch side too: tests and the runner pair a watch, change its reachability and deliver its
// messages.

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/foundation/Error.h"

namespace watch {

// A message, a reply or an application context: a JSON object holding only what property
// lists hold (objects, arrays, texts, integers, finite reals, booleans; no null).
using Message = nlohmann::json;
// Answers a message from the watch; call it once, from any thread.
using ReplyHandler = std::function<void(const Message& reply)>;

bool isPropertyList(const nlohmann::json& value);

enum class ActivationState { NotActivated = 0, Inactive = 1, Activated = 2 };

inline constexpr const char* ErrorDomain = "WatchSessionErrorDomain";
enum ErrorCode : long {
    ErrorNotActivated = 1,     // the session was not activated
    ErrorNoPairedWatch = 2,    // no watch is paired, or its application is not installed
    ErrorNotPropertyList = 3,  // the value holds something a property list cannot
};

class Session;

// What the session tells its delegate, always on the session's own worker thread, one call at
// a time and in the order the events happened. Every method is optional.
class SessionDelegate {
public:
    virtual ~SessionDelegate() = default;
    virtual void activationDidComplete(Session&, ActivationState, const std::optional<foundation::Error>&) {}
    virtual void sessionDidBecomeInactive(Session&) {}
    // The session must be activated again before it is used.
    virtual void sessionDidDeactivate(Session&) {}
    // Paired or installed changed.
    virtual void sessionWatchStateDidChange(Session&) {}
    virtual void sessionReachabilityDidChange(Session&) {}
    // A message from the watch that waits for a reply. Dropping `reply` uncalled leaves the
    // watch without one.
    virtual void didReceiveMessage(Session&, const Message& message, ReplyHandler reply) {}
};

class Session {
public:
    // Whether this device has watch sessions at all.
    static bool isSupported();
    static Session& defaultSession();

    // Held weakly.
    void setDelegate(std::weak_ptr<SessionDelegate> delegate);
    std::shared_ptr<SessionDelegate> delegate() const;
    // Activates the session (nothing on a device without sessions); the delegate then hears
    // activationDidComplete.
    void activate();
    ActivationState activationState() const;
    bool isPaired() const;
    bool isWatchAppInstalled() const;
    // The watch application is running and takes messages now.
    bool isReachable() const;

    // Sends at once to a reachable watch; anything else (not activated, not reachable, not a
    // property list) is dropped without a word, as no error block is given.
    void sendMessage(const Message& message);
    // Replaces the context the watch finds when it next runs.
    std::optional<foundation::Error> updateApplicationContext(const Message& context);
    // The last context sent; null when none.
    Message applicationContext() const;

    // ---- The watch's side (tests and the headless runner) ----
    // Where the watch's state, the messages sent and the last context are kept across runs
    // (empty: in memory only); replaces the state by the file's. A file that cannot be read is
    // moved aside (".unreadable") and the session starts unpaired; the answer says so.
    std::optional<foundation::Error> setFile(const std::filesystem::path& file);
    void setSupported(bool supported);
    // A watch with the application installed is paired (not reachable until said so).
    void pair();
    void unpair();
    void setReachable(bool reachable);
    // The platform switches to another watch: the session becomes inactive, then deactivated.
    void deactivate();
    // The messages that reached the watch, oldest first (the file keeps the latest
    // kMaximumSentKept).
    static constexpr std::size_t kMaximumSentKept = 100;
    std::vector<Message> sentMessages() const;

    // The watch sends a message that waits for a reply, from any thread. The reply, or none when
    // the reply block was dropped uncalled or `timeoutSeconds` (real time) passed, comes back; on
    // the main thread the main loop runs meanwhile, as the phone's requests are answered there.
    std::optional<Message> deliverMessage(const Message& message, double timeoutSeconds = 10);
    // The same, without waiting: `done` is called once with the reply or none.
    void deliverMessage(const Message& message, std::function<void(std::optional<Message>)> done);

    // Waits until the worker thread has told the delegate everything so far.
    void waitForDelegateIdle();
    // Tests: forgets the delegate, the state and the file.
    void reset();

    struct Impl;

private:
    Session();
    std::shared_ptr<Impl> impl_;
};

} // namespace watch
