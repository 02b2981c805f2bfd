// The realtime service over the real client, against the test peer over TLS and the maker API
// stand-in's channel authorisation.
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "online/JSONUtilities.h"
#include "online/MNCompanionMessage.h"
#include "online/MNWebService.h"
#include "partner/MNRealTimeService.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "tests/partner/DataShareTestSupport.h"
#include "tests/support/RealtimePeer.h"

namespace {

using foundation::Reachability;
using S = Reachability::Status;

// The key is also written out in the expected request target in ConnectsOnceAndOnlyInAPartnerMode,
// so the two change together.
constexpr const char* kKey = "278d425bdf160c739803";
constexpr const char* kSecret = "7ada5a610fc98c20e325";

class RealtimeChannelTest : public datasharetest::DataShareTest {
protected:
    // The peer and the API get the same key and secret, since a channel signature made by one is
    // checked by the other. The shared configuration is copied, altered and then set as a whole,
    // with the test certificate as the trusted CA for the TLS connection.
    RealtimeChannelTest()
        : certificate(testsupport::makeTestCertificate(certificates.path())), peer(kKey, kSecret, certificate) {
        api.setRealtimeCredentials(kKey, kSecret);
        auto configuration = std::make_shared<MNServiceConfiguration>(*MNWebService::sharedService().configuration());
        configuration->setPusherKey(kKey);
        configuration->setPusherHost(peer.secureHost());
        configuration->setTrustedCAFile(certificate.caFile);
        MNWebService::sharedService().setConfiguration(configuration);
        MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    }
    // The service and the reachability status are process-wide and outlive the test. The service
    // stops while the peer still exists, the status goes back to reachable for the next test, and
    // the run loop then delivers what is still queued.
    ~RealtimeChannelTest() override {
        realtime().stop();
        Reachability::stopNotifier();
        Reachability::setInternetStatus(S::ViaWiFi);
        runLoop();
    }
    static MNRealTimeService& realtime() { return MNRealTimeService::sharedService(); }
    // The pusher is null after stop, so it is tested before it is asked.
    bool connected() { return realtime().pusher() && realtime().pusher()->connected(); }
    // The outside work under way (a connection attempt, an authorisation) has come back.
    bool quiet() { return waitFor([] { return foundation::OutsideWork::count() == 0; }, 10); }
    // Virtual time in steps, each attempt it starts finished before the next step.
    void pass(double seconds, double step = 1) {
        // The small tolerance keeps rounding in the repeated additions from adding a tiny extra
        // step.
        for (double done = 0; done < seconds - 1e-9; done += step) {
            // The last step is cut to what remains: 2.5 seconds in steps of 1 advance by 1, 1 and
            // 0.5.
            advance(std::min(step, seconds - done));
            quiet();
        }
    }
    // Waits for both ends, because the client and the peer may notice the connection at different
    // moments. A failed ASSERT here leaves only this helper, not the calling test.
    void startConnected() {
        realtime().start();
        ASSERT_TRUE(waitFor([&] { return connected() && peer.openConnections() == 1; }, 10));
    }

    // The declaration order matters: the certificate is written into this folder and the peer is
    // built from the certificate. Destruction runs the other way, so the folder goes last.
    testsupport::TempFolder certificates;
    testsupport::TestCertificate certificate;
    testsupport::RealtimePeer peer;
};

TEST_F(RealtimeChannelTest, ConnectsOnceAndOnlyInAPartnerMode) {
    realtime().start();
    realtime().start();
    ASSERT_TRUE(waitFor([&] { return connected(); }, 10));
    // Leaves time for a second connection to show itself, were the second start to open one.
    settle(0.1);
    EXPECT_EQ(peer.connections(), 1);
    EXPECT_EQ(peer.lastTarget(), realtime::connectionTarget(kKey));
    // A result of 0 means the target begins with this text; what follows the client parameter is
    // left open.
    EXPECT_EQ(peer.lastTarget().find("/app/278d425bdf160c739803?protocol=7&client="), 0u);
    EXPECT_NE(peer.lastTarget().find("&flash=false"), std::string::npos);

    // Leaving the partner mode keeps the connection until stop.
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
    settle(0.1);
    EXPECT_TRUE(connected());
    realtime().stop();
    ASSERT_TRUE(waitFor([&] { return peer.openConnections() == 0; }, 10));

    // Mode 0: nothing until the mode becomes 2.
    realtime().start();
    settle(0.1);
    EXPECT_EQ(peer.connections(), 1);
    // There is no further start here: the earlier one is still in force, and the mode change alone
    // brings the connection.
    MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    ASSERT_TRUE(waitFor([&] { return connected(); }, 10));
    EXPECT_EQ(peer.connections(), 2);
}

TEST_F(RealtimeChannelTest, PrivateChannelCarriesTheMessagesAndNeedsTheToken) {
    signIn();
    startConnected();
    const std::string channel = "private-channel-user-" + userID();
    std::vector<MNCompanionMessage> arrived;
    // Binds before subscribing, so no event can arrive without a handler. It is used again below
    // for a fresh subscription under another token.
    auto listen = [&] {
        realtime().pusher()->bind(channel, "companion-message-create", [&](const nlohmann::json& data) {
            arrived.push_back(MNCompanionMessage::initWithDictionary(mnjson::member(data, "companion_message")));
        });
        realtime().pusher()->subscribe(channel);
    };
    listen();
    ASSERT_TRUE(waitFor([&] { return peer.subscriptions() == 1; }, 10));
    EXPECT_EQ(api.realtimeAuthorizations(), 1u);
    const auto message = api.addCompanionMessage("viewer@example.com", "Hello");
    // The result is the number of subscribers reached: 1 here, 0 once the channel is left.
    EXPECT_EQ(peer.trigger(channel, "companion-message-create", {{"companion_message", message}}), 1);
    ASSERT_TRUE(waitFor([&] { return arrived.size() == 1; }, 10));
    EXPECT_EQ(arrived[0].content, "Hello");
    EXPECT_EQ(arrived[0].uniqueID, std::to_string(message["id"].get<std::int64_t>()));

    // Another user's channel, and a token that is no log-in's: refused quietly.
    realtime().pusher()->subscribe("private-channel-user-9999");
    // Leaving first makes the next listen a new subscription, which needs its own authorisation.
    realtime().pusher()->unsubscribe(channel);
    MNAccountService::sharedService().setLoginToken(std::string("token-forged"));
    listen();
    ASSERT_TRUE(quiet());
    ASSERT_TRUE(waitFor([&] { return peer.subscribers(channel) == 0; }, 10));
    settle(0.2);
    // Both counts stand still because the refusal comes at the authorisation: no subscribe message
    // for either channel reaches the peer.
    EXPECT_EQ(peer.subscriptions(), 1);
    EXPECT_EQ(peer.refusedSubscriptions(), 0);
    EXPECT_EQ(api.realtimeAuthorizations(), 1u);
    EXPECT_EQ(peer.trigger(channel, "companion-message-create", {{"companion_message", message}}), 0);
    EXPECT_TRUE(connected());
}

TEST_F(RealtimeChannelTest, PingsAfterSilenceAndAMissingPongIsADrop) {
    startConnected();
    // The ping is due after 120 seconds of silence, so 119 bring none and one more brings the
    // first.
    pass(119);
    EXPECT_EQ(peer.pings(), 0);
    pass(1);
    ASSERT_TRUE(waitFor([&] { return peer.pings() == 1; }, 10));
    // Lets the pong come back in real time before the virtual clock moves again.
    settle(0.1);
    pass(60);
    EXPECT_TRUE(connected());

    peer.setAnswersPings(false);
    // With the 60 seconds already passed since the pong, this makes 120 again and the second ping
    // goes out.
    pass(60);
    ASSERT_TRUE(waitFor([&] { return peer.pings() == 2; }, 10));
    // A pong has 30 seconds to come: at 29 the connection stands, at 30 it is dropped.
    pass(29);
    EXPECT_TRUE(connected());
    pass(1);
    EXPECT_FALSE(connected());
    // The reconnection follows 3 seconds after the drop: nothing at 2.5, a new connection at 3.
    pass(2.5, 0.5);
    EXPECT_EQ(peer.connections(), 1);
    pass(0.5, 0.5);
    ASSERT_TRUE(waitFor([&] { return connected(); }, 10));
    EXPECT_EQ(peer.connections(), 2);
}

TEST_F(RealtimeChannelTest, CloseCodesDecideTheReconnection) {
    struct Case {
        const char* what;
        std::function<void(testsupport::RealtimePeer&)> end;
        bool reconnects;
    } cases[] = {
        {"4001", [](auto& p) { p.closeAll(4001, "App key not in this cluster"); }, false},
        {"4100", [](auto& p) { p.closeAll(4100, "Over capacity"); }, true},
        {"4200", [](auto& p) { p.closeAll(4200, "Generic reconnect immediately"); }, true},
        {"a drop", [](auto& p) { p.dropAll(); }, true},
    };
    for (const auto& c : cases) {
        // Ends what the previous case left behind; after 4001 the service is still started but has
        // no connection.
        realtime().stop();
        startConnected();
        // The peer counts connections over all the cases, so each case compares with its own
        // starting count.
        const int before = peer.connections();
        c.end(peer);
        ASSERT_TRUE(waitFor([&] { return !connected(); }, 10)) << c.what;
        // The cases that reconnect share one delay, 4200 included: none has connected at 2.5
        // seconds, and each has at 3.
        pass(2.5, 0.5);
        EXPECT_EQ(peer.connections(), before) << c.what;
        if (c.reconnects) {
            pass(0.5, 0.5);
            EXPECT_TRUE(waitFor([&] { return connected(); }, 10)) << c.what;
            EXPECT_EQ(peer.connections(), before + 1) << c.what;
        } else {
            pass(600, 5);
            EXPECT_EQ(peer.connections(), before) << c.what;
        }
    }
}

TEST_F(RealtimeChannelTest, RefusedConnectionsAreBoundedUntilTheNetworkReturns) {
    peer.setRefusing(true);
    realtime().start();
    quiet();
    pass(600, 5);
    // The first attempt and five retries; after that the service gives up, however long the time.
    EXPECT_EQ(peer.connections(), 6);
    Reachability::setInternetStatus(S::NotReachable);
    // The run loop turns after each change, so that the loss is delivered before the return and
    // the two are not seen as one.
    runLoop();
    Reachability::setInternetStatus(S::ViaWiFi);
    runLoop();
    quiet();
    EXPECT_EQ(peer.connections(), 7);
    pass(600, 5);
    // The network's return earns a single attempt, not a new series of retries.
    EXPECT_EQ(peer.connections(), 7);
}

TEST_F(RealtimeChannelTest, ADisconnectionWhileUnreachableWaitsForTheNetwork) {
    startConnected();
    // Set before the close, so the status is already unreachable when the disconnection arrives.
    Reachability::setInternetStatus(S::NotReachable);
    // A close the client does not retry by itself.
    peer.closeAll(4300, "Going away");
    ASSERT_TRUE(waitFor([&] { return !connected(); }, 10));
    pass(600, 5);
    EXPECT_EQ(peer.connections(), 1);
    // The notifier runs only while the service waits for the network, and is stopped again once
    // connected.
    EXPECT_TRUE(Reachability::notifierRunning());
    Reachability::setInternetStatus(S::ViaWiFi);
    runLoop();
    ASSERT_TRUE(waitFor([&] { return connected(); }, 10));
    EXPECT_EQ(peer.connections(), 2);
    EXPECT_FALSE(Reachability::notifierRunning());
}

TEST_F(RealtimeChannelTest, NothingReachesTheServiceAfterStop) {
    // A reconnection scheduled.
    peer.setRefusing(true);
    realtime().start();
    quiet();
    EXPECT_EQ(peer.connections(), 1);
    // The refused attempt has left a retry waiting, which stop must cancel: 600 seconds later the
    // count is still 1.
    realtime().stop();
    pass(600, 5);
    EXPECT_EQ(peer.connections(), 1);

    // While connecting: the attempt's end reaches nobody.
    realtime().start();
    realtime().stop();
    quiet();
    pass(600, 5);
    // The second attempt may or may not have reached the peer before stop, so both 1 and 2 are
    // right.
    EXPECT_LE(peer.connections(), 2);
    EXPECT_EQ(realtime().pusher(), nullptr);
    EXPECT_FALSE(Reachability::notifierRunning());
    EXPECT_EQ(foundation::OutsideWork::count(), 0);
}

} // namespace
