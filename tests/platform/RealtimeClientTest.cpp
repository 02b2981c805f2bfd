// The WebSocket client of the realtime channel against the test peer.
#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/realtime/RealtimeClient.h"
#include "tests/support/RealtimePeer.h"
#include "tests/support/TestEnvironment.h"

namespace {

using nlohmann::json;

// The client and the peer share this key and secret. The literal in SignatureOfTheProtocol was
// computed from them, and OnlyAProperAuthorisationSubscribes counts on the key being 20 characters
// long, so neither can change alone.
constexpr const char* kKey = "278d425bdf160c739803";
constexpr const char* kSecret = "7ada5a610fc98c20e325";

// What the client reported, in order.
struct Recorder : realtime::ClientDelegate {
    std::vector<std::string> events;
    std::optional<foundation::Error> lastError;
    std::function<void()> onConnect;
    void clientDidConnect(realtime::Client&) override {
        events.push_back("connected");
        // The event is noted before the hook runs, so a hook that destroys the client still leaves
        // "connected" in the list.
        if (onConnect) onConnect();
    }
    void clientDidFailToConnect(realtime::Client&, const std::optional<foundation::Error>& e) override {
        events.push_back("failed");
        lastError = e;
    }
    void clientDidDisconnect(realtime::Client&, const std::optional<foundation::Error>& e, bool willReconnect) override {
        events.push_back(willReconnect ? "closed, will reconnect" : "closed");
        lastError = e;
    }
    void clientWillAuthorizeChannel(realtime::Client&, std::map<std::string, std::string>& headers) override {
        headers["X-Test"] = "1";
    }
    void clientDidSubscribe(realtime::Client&, const std::string& channel) override {
        events.push_back("subscribed " + channel);
    }
    void clientDidFailToSubscribe(realtime::Client&, const std::string& channel, const foundation::Error&) override {
        events.push_back("refused " + channel);
    }
    int count(const std::string& event) const { return static_cast<int>(std::count(events.begin(), events.end(), event)); }
};

// Each test gets its own peer, certificate and recorder. The clients are locals of the test
// bodies, so they are gone before the recorder they report to and the peer they talk to.
class RealtimeClientTest : public testsupport::AppTest {
protected:
    RealtimeClientTest() : certificate(testsupport::makeTestCertificate(certificates.path())), peer(kKey, kSecret, certificate) {}

    std::unique_ptr<realtime::Client> make(bool encrypted = true, bool trusted = true, realtime::Authorizer authorizer = {}) {
        realtime::Client::Options options;
        options.key = kKey;
        options.host = encrypted ? peer.secureHost() : peer.plainHost();
        options.encrypted = encrypted;
        // The tests that subscribe pass an authorizer of their own, which is handed this URL in
        // the request and answers without contacting it.
        options.authorizationURL = "https://127.0.0.1/auth_pusher";
        // Without the CA file the client has no reason to accept the peer's test certificate,
        // which is how ConnectionFailures gets its untrusted authority.
        if (trusted) options.trustedCAFile = certificate.caFile;
        options.authorizer = std::move(authorizer);
        return realtime::makeWebSocketClient(options, recorder);
    }
    void quiet() { waitFor([] { return foundation::OutsideWork::count() == 0; }); }
    // Moves the clock in small steps and lets the outside work finish after each, so that a
    // connection begun by a timer has its outcome before more time passes. One big jump would not
    // leave room for that. The last step is cut to what remains, and the 1e-9 keeps rounding in
    // the sum from adding a tiny extra step.
    void pass(double seconds, double step = 0.5) {
        for (double done = 0; done < seconds - 1e-9; done += step) {
            advance(std::min(step, seconds - done));
            quiet();
        }
    }
    // The peer's own signature, as an authorisation endpoint answers it.
    realtime::Authorizer signing(std::vector<realtime::AuthorizationRequest>* seen = nullptr) {
        return [seen](const realtime::AuthorizationRequest& request, auto reply) {
            if (seen) seen->push_back(request);
            // Expects socket_id first and channel_name last in the body, both taken as they stand.
            // In "socket_id=123.4&channel_name=private-x" the id starts at 10 and the '&' is at
            // 15, which gives the five characters "123.4"; the channel is everything after
            // "channel_name=".
            const auto at = request.body.find("socket_id=") + 10;
            const std::string socketID = request.body.substr(at, request.body.find('&') - at);
            const std::string channel = request.body.substr(request.body.find("channel_name=") + 13);
            const std::string auth = testsupport::RealtimePeer::authorization(kKey, kSecret, socketID, channel);
            // The reply is posted rather than called in place, so the client gets it on a later
            // task of the main loop, after its call to the authorizer has returned.
            foundation::dispatchMain([reply, auth] { reply({std::nullopt, 200, json{{"auth", auth}}.dump()}); });
        };
    }

    // The order of these members matters: the certificate is written into the folder and the peer
    // is built from the certificate, and members are constructed in the order they are declared.
    testsupport::TempFolder certificates;
    testsupport::TestCertificate certificate;
    testsupport::RealtimePeer peer;
    Recorder recorder;
};

// Checks the peer's own signing against a fixed value. The other tests use that helper for both
// the answer and the expectation, so a mistake in it could otherwise go unnoticed.
TEST_F(RealtimeClientTest, SignatureOfTheProtocol) {
    EXPECT_EQ(testsupport::RealtimePeer::authorization(kKey, kSecret, "1234.1234", "private-foobar"),
              "278d425bdf160c739803:58df8b0c36d6982b82c3ecf6b4662e34fe8c25bba48f5369f135bf843651c3a4");
}

// Plain and TLS: the connection, a private subscription with the delegate's header, an event's
// data parsed, and the outside work counted until each answer came.
TEST_F(RealtimeClientTest, SubscribesAndReceivesOverBothTransports) {
    for (const bool encrypted : {false, true}) {
        recorder = {};
        std::vector<realtime::AuthorizationRequest> seen;
        auto client = make(encrypted, true, signing(&seen));
        std::vector<json> received;
        // Binding and subscribing come before connect(): the client has to keep both and send the
        // subscription once the connection is up.
        client->bind("private-channel-user-42", "companion-message-create", [&](const json& data) { received.push_back(data); });
        client->subscribe("private-channel-user-42");
        client->connect();
        EXPECT_EQ(foundation::OutsideWork::count(), 1);
        ASSERT_TRUE(waitFor([&] { return recorder.count("subscribed private-channel-user-42") == 1; })) << encrypted;
        EXPECT_TRUE(client->connected());
        EXPECT_EQ(foundation::OutsideWork::count(), 0);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].url, "https://127.0.0.1/auth_pusher");
        EXPECT_EQ(seen[0].headers.at("X-Test"), "1");
        EXPECT_EQ(seen[0].body.find("socket_id=123."), 0u);
        EXPECT_NE(seen[0].body.find("&channel_name=private-channel-user-42"), std::string::npos);
        // trigger() returns how many subscribers the event went to: 1 here, and 0 once the client
        // has unsubscribed.
        EXPECT_EQ(peer.trigger("private-channel-user-42", "companion-message-create", {{"companion_message", {{"id", 7}}}}), 1);
        EXPECT_EQ(peer.trigger("private-channel-user-42", "other-event", {{"x", 1}}), 1);
        ASSERT_TRUE(waitFor([&] { return received.size() == 1; }));
        EXPECT_EQ(received[0], (json{{"companion_message", {{"id", 7}}}}));

        // Unsubscribed: no more events.
        client->unsubscribe("private-channel-user-42");
        ASSERT_TRUE(waitFor([&] { return peer.subscribers("private-channel-user-42") == 0; })) << encrypted;
        EXPECT_EQ(peer.trigger("private-channel-user-42", "companion-message-create", json::object()), 0);
        client->disconnect();
        // disconnect() reports before it returns, as the loop is not turned between the call and
        // this check.
        EXPECT_EQ(recorder.events.back(), "closed");
    }
}

TEST_F(RealtimeClientTest, OnlyAProperAuthorisationSubscribes) {
    // Cuts off the 20 characters of the key and the colon, which leaves a signature of the right
    // form. It was made for socket "0.0" and channel "x", so it does not fit the channel
    // subscribed below.
    const std::string good = testsupport::RealtimePeer::authorization(kKey, kSecret, "0.0", "x").substr(21);
    struct Case {
        const char* what;
        realtime::AuthorizationReply reply;
        // Whether the answer is good enough for the client to send a subscription to the peer, not
        // whether that succeeds: in every case here the channel ends up refused.
        bool subscribes;
    } cases[] = {
        {"another key", {std::nullopt, 200, json{{"auth", "0000000000000000000d:" + good}}.dump()}, false},
        {"a short signature", {std::nullopt, 200, json{{"auth", std::string(kKey) + ":abc"}}.dump()}, false},
        {"no auth", {std::nullopt, 200, json{{"channel_data", "{}"}}.dump()}, false},
        {"no JSON", {std::nullopt, 200, "<html>"}, false},
        {"refused", {std::nullopt, 403, json{{"auth", std::string(kKey) + ":" + good}}.dump()}, false},
        {"a transport failure", {foundation::Error("URLErrorDomain", -1004), 0, ""}, false},
        // Well formed, but not the peer's signature for this socket.
        {"a wrong signature", {std::nullopt, 200, json{{"auth", std::string(kKey) + ":" + good}}.dump()}, true},
    };
    for (const auto& c : cases) {
        recorder = {};
        // The peer serves all the cases, so its counters are compared with their values from
        // before this one.
        const int before = peer.subscriptions(), refusedBefore = peer.refusedSubscriptions();
        auto client = make(true, true, [&](const realtime::AuthorizationRequest&, auto reply) {
            foundation::dispatchMain([reply, r = c.reply] { reply(r); });
        });
        client->subscribe("private-channel-user-42");
        client->connect();
        ASSERT_TRUE(waitFor([&] { return recorder.events.size() >= 2; })) << c.what;
        EXPECT_EQ(recorder.events[1], "refused private-channel-user-42") << c.what;
        // That nothing more arrives cannot be waited for as a condition, so a late subscription
        // gets a moment to reach the peer before the counts are read.
        settle(0.05);
        EXPECT_EQ(peer.subscriptions(), before) << c.what;
        // Only a well-formed answer reaches the peer, which refuses a signature not its own.
        EXPECT_EQ(peer.refusedSubscriptions() - refusedBefore, c.subscribes ? 1 : 0) << c.what;
        EXPECT_EQ(foundation::OutsideWork::count(), 0) << c.what;
    }
}

// A client dropped from inside its own report does nothing more: no subscription, no work
// left counted, no timers.
TEST_F(RealtimeClientTest, AClientDroppedInsideItsReportStops) {
    int authorisations = 0;
    auto client = make(true, true, [&](const realtime::AuthorizationRequest&, auto) { ++authorisations; });
    client->subscribe("private-channel-user-42");
    // Destroys the client while it is still inside its call to the delegate, so the client must
    // not touch its own members once that call returns.
    recorder.onConnect = [&] { client.reset(); };
    client->connect();
    ASSERT_TRUE(waitFor([&] { return client == nullptr; }));
    // Five minutes exceed the longest silence before a ping, 120 s, plus the 30 s for its pong, so
    // a timer left behind would have fired by now.
    pass(300, 5);
    EXPECT_EQ(authorisations, 0);
    EXPECT_EQ(recorder.events, std::vector<std::string>{"connected"});
    EXPECT_EQ(foundation::OutsideWork::count(), 0);
    EXPECT_TRUE(waitFor([&] { return peer.openConnections() == 0; }));
}

TEST_F(RealtimeClientTest, ConnectionFailures) {
    struct Case {
        const char* what;
        std::function<std::unique_ptr<realtime::Client>()> make;
    } cases[] = {
        {"an authority not trusted", [&] { return make(true, false); }},
        {"TLS spoken to a plain server",
         [&] {
             realtime::Client::Options options;
             options.key = kKey;
             options.host = peer.plainHost();
             options.trustedCAFile = certificate.caFile;
             return realtime::makeWebSocketClient(options, recorder);
         }},
        {"a reserved name",
         [&] {
             realtime::Client::Options options;
             options.key = kKey;
             // The top-level name "invalid" is reserved and never resolves, so this case fails at
             // the name lookup.
             options.host = "realtime.menolia.invalid";
             return realtime::makeWebSocketClient(options, recorder);
         }},
        {"refused", [&] {
             // The peer goes on refusing after this case, so the case has to stay last in the
             // list.
             peer.setRefusing(true);
             return make();
         }},
    };
    for (const auto& c : cases) {
        recorder = {};
        auto client = c.make();
        client->connect();
        ASSERT_TRUE(waitFor([&] { return !recorder.events.empty(); })) << c.what;
        EXPECT_EQ(recorder.events, std::vector<std::string>{"failed"}) << c.what;
        ASSERT_TRUE(recorder.lastError) << c.what;
        EXPECT_EQ(recorder.lastError->domain, realtime::RealtimeErrorDomain) << c.what;
        EXPECT_EQ(recorder.lastError->code, realtime::RealtimeConnectionFailed) << c.what;
        EXPECT_EQ(foundation::OutsideWork::count(), 0) << c.what;
        // A failed connection is not retried by the client itself.
        pass(10);
        // Ten seconds are more than three of the 3 s delays used after a drop, so a retry would
        // have added an event by now.
        EXPECT_EQ(recorder.events.size(), 1u) << c.what;
    }
}

// After a drop, three reconnections of its own in a row, each 3 s after the last failure, then
// "closed" for good; an established connection starts the count again.
TEST_F(RealtimeClientTest, ReconnectsByItselfWithinBounds) {
    auto client = make();
    client->connect();
    ASSERT_TRUE(waitFor([&] { return client->connected(); }));
    // Refusing is switched on before the drop, so that the first reconnection already fails.
    peer.setRefusing(true);
    peer.dropAll();
    ASSERT_TRUE(waitFor([&] { return !client->connected(); }));
    EXPECT_EQ(recorder.events.back(), "closed, will reconnect");
    EXPECT_EQ(recorder.lastError->code, realtime::RealtimeConnectionDropped);
    pass(60);
    EXPECT_EQ(peer.connections(), 1 + 3);
    EXPECT_EQ(recorder.events.back(), "closed");
    // The drop and the first two failed retries each announce another attempt; the third failure
    // ends with "closed". That makes three announcements and, with the first connection, four
    // connections at the peer, refused ones included.
    EXPECT_EQ(recorder.count("closed, will reconnect"), 3);

    peer.setRefusing(false);
    client->connect();
    ASSERT_TRUE(waitFor([&] { return client->connected(); }));
    peer.dropAll();
    ASSERT_TRUE(waitFor([&] { return !client->connected(); }));
    pass(3);
    ASSERT_TRUE(waitFor([&] { return client->connected(); }));
    // Four connections from before, one from the explicit connect() and one from the client's own
    // retry 3 s after the second drop. That retry shows the count had started again, since the
    // earlier three were used up.
    EXPECT_EQ(peer.connections(), 6);
}

// The server's activity timeout, at most 120 s, then 30 s for the pong.
TEST_F(RealtimeClientTest, PingsAfterTheServersActivityTimeout) {
    struct Case {
        int serverTimeout;
        // The smaller of the server's timeout and 120 s: a server that asks for 600 s is still
        // pinged after 120.
        double silence;
    } cases[] = {{30, 30}, {120, 120}, {600, 120}};
    for (const auto& c : cases) {
        peer.setActivityTimeout(c.serverTimeout);
        const int pings = peer.pings();
        auto client = make();
        client->connect();
        ASSERT_TRUE(waitFor([&] { return client->connected(); }));
        // Stops half a second short of the limit, at 29.5 s for a timeout of 30, where no ping may
        // have come; the next half second reaches it and brings exactly one.
        pass(c.silence - 0.5);
        settle(0.05);
        EXPECT_EQ(peer.pings(), pings) << c.serverTimeout;
        pass(0.5);
        EXPECT_TRUE(waitFor([&] { return peer.pings() == pings + 1; })) << c.serverTimeout;
        client->disconnect();
    }
}

TEST_F(RealtimeClientTest, AnOversizedMessageEndsTheConnection) {
    auto client = make();
    client->connect();
    ASSERT_TRUE(waitFor([&] { return client->connected(); }));
    // Just within the bound: handled.
    peer.sendToAll(json{{"event", "pusher:ping"}, {"data", std::string(200 * 1024, 'x')}}.dump());
    settle(0.2);
    EXPECT_TRUE(client->connected());
    // The bound lies between the two sizes, 204800 and 307200 bytes of data plus the JSON around
    // them; the test does not pin it more closely.
    peer.sendToAll(json{{"event", "pusher:ping"}, {"data", std::string(300 * 1024, 'x')}}.dump());
    ASSERT_TRUE(waitFor([&] { return !client->connected(); }));
    EXPECT_EQ(recorder.events.back(), "closed");
    // 1009 is the WebSocket close code for a message too big to process. Unlike a dropped
    // connection, this one is reported as "closed", with no reconnection announced.
    EXPECT_EQ(recorder.lastError->code, 1009);
    EXPECT_TRUE(waitFor([&] { return peer.openConnections() == 0; }));
}

} // namespace
