// The watch-session stand-in: its state, its file, its delegate calls and the watch's messages.

#include <chrono>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/foundation/Folders.h"
#include "platform/foundation/RunLoop.h"
#include "platform/watch/Session.h"
#include "tests/support/OutsideBytes.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nlohmann::json;
using watch::ActivationState;
using watch::Session;

// Notes every call with the thread it came on; answers messages as told.
struct SessionRecorder : watch::SessionDelegate {
    // Guards calls and offMain, which note() writes on whatever thread the session calls from
    // while the test reads on its own. The tests push to held under the same lock.
    std::mutex mutex;
    std::vector<std::string> calls;
    // Starts true and can only turn false, so one call on the main thread is enough to spoil it
    // for good. It also stays true when nothing was called, so it means something only beside a
    // checked list of calls.
    bool offMain = true;
    // Set by a test that wants to answer. When it is empty, the reply handler is released as
    // didReceiveMessage returns, which counts as dropping it.
    std::function<void(const json&, watch::ReplyHandler)> onMessage;
    // Keeps reply handlers alive without calling them. While one lives here an answer is still
    // possible, so the sender has to wait for its timeout.
    std::vector<watch::ReplyHandler> held;

    void note(const std::string& call) {
        std::lock_guard lock(mutex);
        calls.push_back(call);
        offMain = offMain && !foundation::RunLoop::main().isMainThread();
    }
    // Writes the state as its enum number, so a successful activation reads "activated 2". The
    // error is not recorded.
    void activationDidComplete(Session& s, ActivationState state, const std::optional<foundation::Error>&) override {
        note("activated " + std::to_string(static_cast<int>(state)));
    }
    // The state is read from the session during the call and not passed in. A test that changes it
    // again too early could find the later number here.
    void sessionDidBecomeInactive(Session& s) override {
        note("inactive " + std::to_string(static_cast<int>(s.activationState())));
    }
    void sessionDidDeactivate(Session& s) override {
        note("deactivated " + std::to_string(static_cast<int>(s.activationState())));
    }
    void sessionWatchStateDidChange(Session& s) override {
        note(std::string("watch ") + (s.isPaired() ? "paired" : "unpaired"));
    }
    void sessionReachabilityDidChange(Session& s) override {
        note(std::string("reachable ") + (s.isReachable() ? "yes" : "no"));
    }
    // The message is noted before it is handed on, so it shows in the list whether or not it is
    // answered. dump() throws on text that is not UTF-8, so a message with such bytes cannot come
    // this way.
    void didReceiveMessage(Session&, const json& message, watch::ReplyHandler reply) override {
        note("message " + message.dump());
        if (onMessage) onMessage(message, std::move(reply));
    }
};

class WatchSessionTest : public testsupport::AppTest {
protected:
    // The thread that runs the test becomes the main one, which gives offMain and dispatchMain
    // their meaning. The session is shared by the whole process, so whatever an earlier test left
    // in it is cleared first.
    WatchSessionTest() {
        foundation::RunLoop::main().bindToThisThread();
        session().reset();
    }
    // Runs before the recorder member is destroyed, so the shared session is reset while its
    // delegate still exists.
    ~WatchSessionTest() override { session().reset(); }

    static Session& session() { return Session::defaultSession(); }

    // Waits before taking the lock: with the lock held, a pending note() would block on it and the
    // session could never become idle. The list is returned as a copy, so it can be compared
    // without the lock.
    std::vector<std::string> calls() {
        session().waitForDelegateIdle();
        std::lock_guard lock(recorder->mutex);
        return recorder->calls;
    }

    // Leaves the session activated and paired but not reachable, with an empty list. The wait
    // comes before the clearing, or "activated 2" and "watch paired" could still arrive afterwards
    // and turn up in the test's own list.
    void activatePaired() {
        session().setDelegate(recorder);
        session().activate();
        session().pair();
        session().waitForDelegateIdle();
        std::lock_guard lock(recorder->mutex);
        recorder->calls.clear();
    }

    std::shared_ptr<SessionRecorder> recorder = std::make_shared<SessionRecorder>();
};

TEST_F(WatchSessionTest, StateChangesReachTheDelegateInOrderOffTheMainThread) {
    session().setDelegate(recorder);
    EXPECT_EQ(session().activationState(), ActivationState::NotActivated);
    // The delegate reads the state when it is told, so each step waits for its calls.
    auto step = [](auto change) {
        change();
        session().waitForDelegateIdle();
    };
    step([] { session().activate(); });
    step([] { session().setReachable(true); }); // nothing is paired yet
    step([] { session().pair(); });
    // Pairing twice is reported once: the expected list holds a single "watch paired".
    step([] { session().pair(); });
    step([] { session().setReachable(true); });
    EXPECT_TRUE(session().isReachable());
    // Unpairing also ends reachability, so this one change gives two calls, "watch unpaired" and
    // then "reachable no".
    step([] { session().unpair(); });
    // One change, two calls, and each must see its own state: 1 while becoming inactive, 0 once
    // deactivated.
    step([] { session().deactivate(); });
    EXPECT_EQ(calls(), (std::vector<std::string>{"activated 2", "watch paired", "reachable yes", "watch unpaired",
                                                 "reachable no", "inactive 1", "deactivated 0"}));
    EXPECT_TRUE(recorder->offMain);
    EXPECT_EQ(session().activationState(), ActivationState::NotActivated);
    EXPECT_FALSE(session().isPaired() || session().isWatchAppInstalled() || session().isReachable());
}

TEST_F(WatchSessionTest, AnUnsupportedSessionNeverActivates) {
    // isSupported() is static but follows this flag of the shared session. Activating then changes
    // no state and makes no delegate call, not even one with an error.
    session().setSupported(false);
    EXPECT_FALSE(Session::isSupported());
    session().setDelegate(recorder);
    session().activate();
    EXPECT_EQ(session().activationState(), ActivationState::NotActivated);
    EXPECT_TRUE(calls().empty());
}

TEST_F(WatchSessionTest, TheWatchGetsAReplyNoneOrTimesOut) {
    activatePaired();
    recorder->onMessage = [this](const json& message, watch::ReplyHandler reply) {
        // A message without the key counts as function 0 and would be answered.
        int function = message.value("function", 0);
        if (function == 0) {
            // Answered on the main loop, as the phone does.
            foundation::dispatchMain([reply] { reply({{"error", 1}, {"ok", true}, {"temp", 97.7}}); });
        } else if (function == 1) {
            std::lock_guard lock(recorder->mutex);
            recorder->held.push_back(std::move(reply)); // kept, never called
        }
        // Any other: the reply block is dropped.
    };
    // The test's own thread is the main one, so the answer queued there can run only if the main
    // loop keeps turning while deliverMessage waits.
    auto reply = session().deliverMessage({{"function", 0}}, 10);
    ASSERT_TRUE(reply);
    // The kinds are checked one by one because json's == treats 1 and 1.0 as equal and would hide
    // a changed number type.
    EXPECT_TRUE((*reply)["error"].is_number_integer());
    EXPECT_TRUE((*reply)["ok"].is_boolean());
    EXPECT_TRUE((*reply)["temp"].is_number_float());

    // Function 7 drops its handler, which must end the wait at once. The bound of 5 seconds lies
    // well under the timeout of 10, so running into the timeout would fail here.
    auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(session().deliverMessage({{"function", 7}}, 10));
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5)); // no waiting for a dropped block
    // The handler is held, so nothing but the timeout can end this wait; it is short to keep the
    // test quick.
    EXPECT_FALSE(session().deliverMessage({{"function", 1}}, 0.2));

    // A message a property list cannot carry, or an unpaired watch, reaches nobody.
    EXPECT_FALSE(session().deliverMessage({{"function", 0}, {"none", nullptr}}, 10));
    session().unpair();
    EXPECT_FALSE(session().deliverMessage({{"function", 0}}, 10));
    // Five messages were delivered but three are noted: the one with a null and the one after
    // unpairing never reached the delegate.
    EXPECT_EQ(calls(), (std::vector<std::string>{R"(message {"function":0})", R"(message {"function":7})",
                                                 R"(message {"function":1})", "watch unpaired"}));
}

TEST_F(WatchSessionTest, MessagesNeedAReachableWatchAndContextsAPairedOne) {
    // The result is an optional error, empty on success, which is why success is checked with
    // EXPECT_FALSE further down.
    EXPECT_EQ(session().updateApplicationContext({{"a", 1}})->code, watch::ErrorNotActivated);
    activatePaired();
    // Paired but not reachable: the message is dropped, not queued. It is still missing from the
    // sent list after the watch becomes reachable.
    session().sendMessage({{"function", 1}});
    EXPECT_TRUE(session().sentMessages().empty());
    EXPECT_FALSE(session().updateApplicationContext({{"function", 1}, {"data", {{"error", 1}}}}));
    // A refused context leaves the one before it in place, as the next check shows.
    EXPECT_EQ(session().updateApplicationContext({{"bad", nullptr}})->code, watch::ErrorNotPropertyList);
    EXPECT_EQ(session().applicationContext(), (json{{"function", 1}, {"data", {{"error", 1}}}}));

    session().setReachable(true);
    session().sendMessage({{"function", 1}, {"data", {{"value", 3}}}});
    // JSON has no form for NaN, and the library would write it as null, so this message must not
    // join the sent ones.
    session().sendMessage({{"x", std::nan("")}});
    EXPECT_EQ(session().sentMessages(), (std::vector<json>{{{"function", 1}, {"data", {{"value", 3}}}}}));

    session().unpair();
    EXPECT_EQ(session().updateApplicationContext({{"a", 1}})->code, watch::ErrorNoPairedWatch);
}

TEST_F(WatchSessionTest, TheFileKeepsTheWatchTheMessagesAndTheContext) {
    const auto file = folder_.path() / "watch.json";
    // setFile returns a problem if there is one. A file that does not exist yet is none.
    ASSERT_FALSE(session().setFile(file));
    activatePaired();
    session().setReachable(true);
    session().sendMessage({{"function", 1}, {"data", {{"value", 2}, {"show", false}}}});
    ASSERT_FALSE(session().updateApplicationContext({{"temp", 97.7}, {"weight", 50.0}, {"on", true}, {"n", 1}}));

    struct stat info {};
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    // The mask cuts the file type out of st_mode and leaves the permissions: reading and writing
    // for the owner, nothing for anyone else.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // Clears the session in memory but must leave the file alone, since the next setFile reads
    // everything back from it.
    session().reset();
    ASSERT_FALSE(session().setFile(file));
    EXPECT_TRUE(session().isPaired() && session().isWatchAppInstalled());
    EXPECT_EQ(session().activationState(), ActivationState::NotActivated); // the phone activates anew
    json context = session().applicationContext();
    EXPECT_TRUE(context["weight"].is_number_float()); // a real stays a real
    EXPECT_TRUE(context["on"].is_boolean());
    EXPECT_TRUE(context["n"].is_number_integer());
    EXPECT_EQ(context["temp"], 97.7);
    EXPECT_EQ(session().sentMessages().size(), 1u);

    // A damaged file is kept aside, never overwritten, and the watch starts unpaired.
    ASSERT_TRUE(foundation::writeFileAtomically(file, R"({"format": 1, "paired": "yes"})"));
    // The text is valid JSON, but "paired" holds a string instead of a boolean. The session was
    // still paired from the load before, so a failed load must also clear what it held.
    auto problem = session().setFile(file);
    ASSERT_TRUE(problem);
    EXPECT_FALSE(session().isPaired());
    EXPECT_EQ(foundation::readFile(folder_.path() / "watch.json.unreadable"), R"({"format": 1, "paired": "yes"})");
    // Pairing has to leave a new watch.json without touching the copy that was set aside.
    session().pair();
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_TRUE(std::filesystem::exists(folder_.path() / "watch.json.unreadable"));
}

// A note restored from a database file from elsewhere may hold bytes that are not UTF-8: the
// watch file keeps them as they are and reads them back.
TEST_F(WatchSessionTest, TextsThatAreNotUtf8AreKeptInTheFile) {
    const auto file = folder_.path() / "watch.json";
    for (const auto& bytes : testsupport::outsideBytes()) {
        SCOPED_TRACE(bytes.name);
        // Each round begins unpaired and without a file, so nothing stored by the round before can
        // satisfy the checks.
        session().reset();
        std::filesystem::remove(file);
        ASSERT_FALSE(session().setFile(file));
        activatePaired();
        session().setReachable(true);
        // The bytes stand as a value, as a key and inside an array. The inner braces make an array
        // because their first element is a number; the outer ones make an object because each pair
        // starts with a string.
        const json message = {{"note", bytes.text}, {bytes.text, {1, bytes.text}}};
        session().sendMessage(message);
        ASSERT_FALSE(session().updateApplicationContext(message));

        session().reset();
        ASSERT_FALSE(session().setFile(file));
        EXPECT_TRUE(session().isPaired());
        EXPECT_EQ(session().applicationContext(), message);
        ASSERT_EQ(session().sentMessages().size(), 1u);
        EXPECT_EQ(session().sentMessages()[0], message);
        // A copy set aside would mean that the load had taken these bytes for damage.
        EXPECT_FALSE(std::filesystem::exists(folder_.path() / "watch.json.unreadable"));
    }
}

} // namespace
