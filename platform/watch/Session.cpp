/*
 * Keeps the state of one phone-to-watch session and plays the watch's side of it. Methods change
 * the state under `mutex`, write it to the file if one is set, and release the lock before
 * queueing the delegate's call. A single drain job on the background pool runs those calls in
 * order, so a delegate may call back into the session. Messages from the watch take the same
 * queue, carrying a reply block whose call or destruction settles the answer. The blocking
 * deliverMessage is built on the one with a callback.
 */
#include "platform/watch/Session.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <deque>

#include "platform/foundation/Folders.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/Mutex.h"
#include "platform/foundation/RunLoop.h"

namespace watch {
namespace {

using nlohmann::json;
// setFile accepts a file with exactly this number, so changing it makes existing files count as
// unreadable and be moved aside.
constexpr int kFormat = 1;

foundation::Error error(ErrorCode code, const std::string& text) {
    return foundation::Error::withDescription(ErrorDomain, code, text);
}

} // namespace

// Walks the value recursively, and one bad leaf spoils the whole: {"a": [1, null]} is refused
// because the null reaches the default case. Empty objects and arrays pass.
bool isPropertyList(const json& value) {
    switch (value.type()) {
    case json::value_t::object:
        for (const auto& [key, item] : value.items())
            if (!isPropertyList(item)) return false;
        return true;
    case json::value_t::array:
        for (const auto& item : value)
            if (!isPropertyList(item)) return false;
        return true;
    case json::value_t::string:
    case json::value_t::boolean:
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
        return true;
    case json::value_t::number_float:
        // NaN and the infinities are numbers in memory but have no form in JSON, so they could not
        // survive the file.
        return std::isfinite(value.get<double>());
    default:
        return false;
    }
}

// Two locks split the work: `mutex` guards the state and `queueMutex` the pending delegate calls.
// They are never held together, so they need no order between them.
struct Session::Impl {
    Session* owner = nullptr;
    mutable foundation::Mutex mutex;
    std::weak_ptr<SessionDelegate> delegate GUARDED_BY(mutex);
    bool supported GUARDED_BY(mutex) = true;
    ActivationState activation GUARDED_BY(mutex) = ActivationState::NotActivated;
    bool paired GUARDED_BY(mutex) = false;
    bool installed GUARDED_BY(mutex) = false;
    bool reachable GUARDED_BY(mutex) = false;
    std::vector<Message> sent GUARDED_BY(mutex);
    Message context GUARDED_BY(mutex); // null: none
    std::filesystem::path file GUARDED_BY(mutex);

    // The delegate's calls: one at a time, in order, on a worker of the pool.
    foundation::Mutex queueMutex;
    std::condition_variable queueIdle;
    std::deque<std::function<void()>> queue GUARDED_BY(queueMutex);
    bool draining GUARDED_BY(queueMutex) = false;

    // Writes the whole state each time, so the caller must hold `mutex` and have finished its
    // changes. With no file set it does nothing. The keys here must match those setFile checks.
    void save() const REQUIRES(mutex) {
        if (file.empty()) return;
        json out = {{"format", kFormat},          {"paired", paired},
                    {"installed", installed},     {"reachable", reachable},
                    {"sent", json(sent)},         {"applicationContext", context}};
        // A note from a restored database may hold bytes that are not UTF-8: kept as they are.
        foundation::writeFileAtomically(file, foundation::jsonKeepingBytes(out, 1, '\t'));
    }

    // Queues one call for the delegate that is set now; a delegate set later does not receive it.
    // The pointer stays weak, so a delegate that has died by the time its turn comes is skipped.
    // This takes `mutex` itself, so callers leave their locked block first.
    void tellDelegate(std::function<void(SessionDelegate&, Session&)> call) {
        auto target = [this] {
            foundation::MutexLock lock(mutex);
            return delegate;
        }();
        Session* session = owner;
        foundation::MutexLock lock(queueMutex);
        queue.push_back([target, session, call = std::move(call)] {
            if (auto d = target.lock()) call(*d, *session);
        });
        // A running drain will find the new entry. Starting a second one would let two delegate
        // calls run at once and out of order.
        if (draining) return;
        draining = true;
        foundation::dispatchBackground([this] { drain(); });
    }

    // Runs queued calls until none is left. The empty check and the clearing of `draining` share
    // one lock, so a call pushed at that moment is either seen here or starts a new drain; it
    // cannot be stranded.
    void drain() {
        for (;;) {
            // Declared inside the loop so that each task is destroyed before the next one starts.
            // A reply block left in it is released then, which is what tells the watch that no
            // reply will come.
            std::function<void()> task;
            {
                foundation::MutexLock lock(queueMutex);
                if (queue.empty()) {
                    draining = false;
                    queueIdle.notify_all();
                    return;
                }
                task = std::move(queue.front());
                queue.pop_front();
            }
            // Runs with no lock held, so the delegate can queue further calls from inside this
            // one.
            task();
        }
    }
};

Session::Session() : impl_(std::make_shared<Impl>()) { impl_->owner = this; }

Session& Session::defaultSession() {
    static Session session;
    return session;
}

bool Session::isSupported() {
    auto& impl = *defaultSession().impl_;
    foundation::MutexLock lock(impl.mutex);
    return impl.supported;
}

void Session::setSupported(bool supported) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->supported = supported;
}

void Session::setDelegate(std::weak_ptr<SessionDelegate> delegate) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->delegate = std::move(delegate);
}

std::shared_ptr<SessionDelegate> Session::delegate() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->delegate.lock();
}

void Session::activate() {
    {
        foundation::MutexLock lock(impl_->mutex);
        if (!impl_->supported) return;
        impl_->activation = ActivationState::Activated;
    }
    impl_->tellDelegate([](SessionDelegate& d, Session& s) {
        d.activationDidComplete(s, ActivationState::Activated, std::nullopt);
    });
}

ActivationState Session::activationState() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->activation;
}

bool Session::isPaired() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->paired;
}

bool Session::isWatchAppInstalled() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->installed;
}

bool Session::isReachable() const {
    foundation::MutexLock lock(impl_->mutex);
    // Only an activated session reaches the watch.
    return impl_->reachable && impl_->activation == ActivationState::Activated;
}

void Session::sendMessage(const Message& message) {
    foundation::MutexLock lock(impl_->mutex);
    if (impl_->activation != ActivationState::Activated || !impl_->reachable || !message.is_object() ||
        !isPropertyList(message))
        return;
    impl_->sent.push_back(message);
    // The 101st message pushes out the oldest, so the list stays at 100.
    if (impl_->sent.size() > kMaximumSentKept) impl_->sent.erase(impl_->sent.begin());
    impl_->save();
}

// The checks run in order and the first that fails picks the error; a failed call leaves the
// former context and the file untouched.
std::optional<foundation::Error> Session::updateApplicationContext(const Message& context) {
    foundation::MutexLock lock(impl_->mutex);
    if (impl_->activation != ActivationState::Activated)
        return error(ErrorNotActivated, "The watch session is not activated.");
    if (!impl_->paired || !impl_->installed)
        return error(ErrorNoPairedWatch, "No paired watch has the application installed.");
    if (!context.is_object() || !isPropertyList(context))
        return error(ErrorNotPropertyList, "The application context holds a value a property list cannot.");
    impl_->context = context;
    impl_->save();
    return std::nullopt;
}

Message Session::applicationContext() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->context;
}

std::vector<Message> Session::sentMessages() const {
    foundation::MutexLock lock(impl_->mutex);
    return impl_->sent;
}

// Clears the state first, so every early return leaves an unpaired watch with no messages and no
// context. Activation, support and the delegate stay as they were, and the delegate is not told of
// the new state.
std::optional<foundation::Error> Session::setFile(const std::filesystem::path& file) {
    foundation::MutexLock lock(impl_->mutex);
    impl_->file = file;
    impl_->paired = impl_->installed = impl_->reachable = false;
    impl_->sent.clear();
    impl_->context = nullptr;
    if (file.empty()) return std::nullopt;
    std::error_code ec;
    // A file that does not exist yet is a normal first run. If the check itself fails, the code
    // goes on to try reading, so the trouble is reported.
    if (!std::filesystem::exists(file, ec) && !ec) return std::nullopt;

    bool read = false;
    if (auto text = foundation::readFile(file)) {
        json in = foundation::parseKeepingBytes(*text);
        auto flag = [&](const char* name) { return in.contains(name) && in[name].is_boolean(); };
        // The object test must come first: value() throws on JSON of another kind. The flags and
        // lists are checked here so that the get calls below cannot meet a wrong type.
        if (in.is_object() && in.value("format", json()) == kFormat && flag("paired") && flag("installed") &&
            flag("reachable") && in.contains("sent") && in["sent"].is_array() && in.contains("applicationContext")) {
            const json& sent = in["sent"];
            const json& context = in["applicationContext"];
            bool sound = context.is_null() || (context.is_object() && isPropertyList(context));
            // One unfit message rejects the whole file, so the state is never restored in part.
            for (const json& message : sent) sound = sound && message.is_object() && isPropertyList(message);
            if (sound) {
                impl_->paired = in["paired"].get<bool>();
                impl_->installed = in["installed"].get<bool>();
                impl_->reachable = in["reachable"].get<bool>();
                impl_->sent.assign(sent.begin(), sent.end());
                if (impl_->sent.size() > kMaximumSentKept)
                    impl_->sent.erase(impl_->sent.begin(), impl_->sent.end() - kMaximumSentKept);
                impl_->context = context;
                read = true;
            }
        }
    }
    if (read) return std::nullopt;
    // Kept for whoever can mend it; the next write must not replace it.
    const auto aside = foundation::keepFileAside(file, ".unreadable");
    if (aside.empty()) {
        // The unreadable file is still in place, so forgetting its path keeps later saves from
        // overwriting it.
        impl_->file.clear();
        return error(ErrorNotPropertyList, "The watch file " + file.string() +
                                               " could not be read nor moved aside; the watch is kept in memory only.");
    }
    return error(ErrorNotPropertyList,
                 "The watch file could not be read and was kept as " + aside.string() + "; no watch is paired.");
}

void Session::pair() {
    bool changed;
    {
        foundation::MutexLock lock(impl_->mutex);
        // Pairing again saves but does not call the delegate. The flag is worked out under the
        // lock, before the state is overwritten.
        changed = !impl_->paired || !impl_->installed;
        impl_->paired = impl_->installed = true;
        impl_->save();
    }
    if (changed) impl_->tellDelegate([](SessionDelegate& d, Session& s) { d.sessionWatchStateDidChange(s); });
}

void Session::unpair() {
    bool changed, wasReachable;
    {
        foundation::MutexLock lock(impl_->mutex);
        changed = impl_->paired || impl_->installed;
        // Read before the reset below, since a reachable watch that leaves causes two calls: the
        // watch state first, then reachability.
        wasReachable = impl_->reachable;
        impl_->paired = impl_->installed = impl_->reachable = false;
        impl_->context = nullptr; // belonged to the watch that left
        impl_->save();
    }
    if (changed) impl_->tellDelegate([](SessionDelegate& d, Session& s) { d.sessionWatchStateDidChange(s); });
    if (wasReachable)
        impl_->tellDelegate([](SessionDelegate& d, Session& s) { d.sessionReachabilityDidChange(s); });
}

void Session::setReachable(bool reachable) {
    bool changed;
    {
        foundation::MutexLock lock(impl_->mutex);
        // Only the installed application of a paired watch can be reached.
        reachable = reachable && impl_->paired && impl_->installed;
        // Compared after the limit above: asking for yes with no watch paired becomes no, and if
        // it was no already the delegate hears nothing.
        changed = impl_->reachable != reachable;
        impl_->reachable = reachable;
        impl_->save();
    }
    if (changed) impl_->tellDelegate([](SessionDelegate& d, Session& s) { d.sessionReachabilityDidChange(s); });
}

void Session::deactivate() {
    {
        foundation::MutexLock lock(impl_->mutex);
        if (impl_->activation != ActivationState::Activated) return;
        impl_->activation = ActivationState::Inactive;
    }
    impl_->tellDelegate([](SessionDelegate& d, Session& s) { d.sessionDidBecomeInactive(s); });
    // The state changes on the worker, between the two calls, as the platform does it.
    impl_->tellDelegate([impl = impl_.get()](SessionDelegate& d, Session& s) {
        {
            foundation::MutexLock lock(impl->mutex);
            // The delegate may have activated the session again during sessionDidBecomeInactive;
            // the check keeps that newer state.
            if (impl->activation == ActivationState::Inactive) impl->activation = ActivationState::NotActivated;
        }
        d.sessionDidDeactivate(s);
    });
}

namespace {

// What the watch waits for: one reply, or knowing that none will come.
struct Waiter {
    foundation::Mutex mutex;
    std::condition_variable changed;
    bool finished GUARDED_BY(mutex) = false;
    std::optional<Message> reply GUARDED_BY(mutex);
    std::function<void(std::optional<Message>)> done GUARDED_BY(mutex);

    // The first call wins and later ones return at once, so the guard's destructor does no harm
    // after a real reply. The callback is moved out and run after the lock is released, so it may
    // take its time or call back in.
    void finish(std::optional<Message> answer) {
        std::function<void(std::optional<Message>)> callback;
        {
            foundation::MutexLock lock(mutex);
            if (finished) return;
            finished = true;
            reply = answer;
            callback = std::move(done);
        }
        changed.notify_all();
        if (callback) callback(std::move(answer));
    }
};

// Lives as long as some copy of the reply block: its end without a reply means no reply.
struct ReplyGuard {
    std::shared_ptr<Waiter> waiter;
    ~ReplyGuard() {
        if (waiter) waiter->finish(std::nullopt);
    }
};

} // namespace

// `done` is called once on each path: with the delegate's reply, or with none when the last copy
// of the reply block dies. That also covers a delegate that is gone when the queued call runs. It
// may run on whichever thread replies or drops the block, even before this method returns.
void Session::deliverMessage(const Message& message, std::function<void(std::optional<Message>)> done) {
    auto waiter = std::make_shared<Waiter>();
    {
        foundation::MutexLock lock(waiter->mutex);
        waiter->done = std::move(done);
    }
    auto guard = std::make_shared<ReplyGuard>();
    guard->waiter = waiter;
    ReplyHandler reply = [guard](const Message& answer) {
        // A reply a property list cannot carry does not reach the watch.
        guard->waiter->finish(answer.is_object() && isPropertyList(answer) ? std::optional<Message>(answer)
                                                                            : std::nullopt);
    };
    guard.reset(); // the reply block alone holds it now
    bool reachesPhone;
    {
        foundation::MutexLock lock(impl_->mutex);
        // Reachability is not asked for: here the watch itself is speaking, so an activated
        // session and an installed application are enough.
        reachesPhone = impl_->activation == ActivationState::Activated && impl_->paired && impl_->installed &&
                       message.is_object() && isPropertyList(message);
    }
    if (!reachesPhone) return; // `reply` ends here: no reply
    impl_->tellDelegate([message, reply = std::move(reply)](SessionDelegate& d, Session& s) mutable {
        d.didReceiveMessage(s, message, std::move(reply));
    });
}

std::optional<Message> Session::deliverMessage(const Message& message, double timeoutSeconds) {
    struct Outcome {
        foundation::Mutex mutex;
        std::condition_variable changed;
        bool finished GUARDED_BY(mutex) = false;
        std::optional<Message> reply GUARDED_BY(mutex);
    };
    // Shared with the callback because a reply may arrive after this method has timed out and
    // returned.
    auto outcome = std::make_shared<Outcome>();
    deliverMessage(message, [outcome](std::optional<Message> reply) {
        {
            foundation::MutexLock lock(outcome->mutex);
            outcome->finished = true;
            outcome->reply = std::move(reply);
        }
        outcome->changed.notify_all();
    });
    using Clock = std::chrono::steady_clock;
    // A negative timeout counts as zero; the loop still looks for a finished reply once before
    // giving up.
    const auto deadline = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                             std::chrono::duration<double>(std::max(0.0, timeoutSeconds)));
    auto& loop = foundation::RunLoop::main();
    const bool onMain = loop.isMainThread();
    for (;;) {
        // The phone answers on its main loop, which this thread may be the one to turn.
        if (onMain) loop.runUntilIdle();
        foundation::MutexLock lock(outcome->mutex);
        // Tested before the deadline, so a reply that has arrived is returned even when time is
        // up.
        if (outcome->finished) return outcome->reply;
        const auto now = Clock::now();
        if (now >= deadline) return std::nullopt;
        // On the main thread the wait is cut into slices of 2 ms so that the loop above keeps
        // turning; a full wait would block the very work the reply may depend on. Other threads
        // sleep until the reply or the deadline.
        auto until = onMain ? std::min(deadline, now + std::chrono::milliseconds(2)) : deadline;
        lock.waitUntil(outcome->changed, until, [&]() REQUIRES(outcome->mutex) { return outcome->finished; });
    }
}

// An empty queue is not enough, since the last call may still be running; `draining` stays set
// until it ends. For the same reason this must not be called from a delegate method, where the
// wait could not end.
void Session::waitForDelegateIdle() {
    foundation::MutexLock lock(impl_->queueMutex);
    lock.wait(impl_->queueIdle,
              [this]() REQUIRES(impl_->queueMutex) { return !impl_->draining && impl_->queue.empty(); });
}

void Session::reset() {
    // Queued calls can still change the state, as the second step of deactivate does, so they must
    // finish before it is cleared.
    waitForDelegateIdle();
    foundation::MutexLock lock(impl_->mutex);
    impl_->delegate.reset();
    impl_->supported = true;
    impl_->activation = ActivationState::NotActivated;
    impl_->paired = impl_->installed = impl_->reachable = false;
    impl_->sent.clear();
    impl_->context = nullptr;
    // Nothing is saved here, so the file on disk keeps its last contents.
    impl_->file.clear();
}

} // namespace watch
