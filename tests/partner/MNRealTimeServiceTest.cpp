/*
 * Drives the shared real-time service against a fake client, so that connecting, giving up and
 * reconnecting can be counted without a network. The fixture installs a client factory; a client
 * the service asks for comes from it, writes to one shared record, and becomes the current one,
 * through which tests report failures and closes back to the service. Tests move time on with
 * advance(), deliver queued work with runLoop(), and then compare the connect counts. Service,
 * mode and reachability are shared state, so the fixture sets them up before start() and takes
 * them down in its destructor.
 */
#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "model/MNApplicationConfiguration.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "partner/MNRealTimeService.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"
#include "tests/support/TestEnvironment.h"

namespace {

using foundation::Reachability;
using S = Reachability::Status;

// What the clients made for the service did, across clients.
struct Clients {
    int created = 0;
    int connects = 0;
    int disconnects = 0;
    bool refuse = false; // each connect fails on the next turn of the loop
    realtime::Client::Options options;
};

class FakeClient : public realtime::Client {
public:
    FakeClient(Clients& record, realtime::ClientDelegate& delegate) : record_(record), delegate_(delegate) {}
    // Clears the flag that a queued refusal shares, so a client destroyed before the loop turns is
    // not used afterwards.
    ~FakeClient() override { *alive_ = false; }
    void connect() override {
        // Counted before the refusal check, so refused attempts count as well.
        ++record_.connects;
        if (!record_.refuse) return;
        // Queued rather than called in place, so the service is not re-entered from its own
        // connect() call. The lambda holds its own copy of the flag's pointer, which stays valid
        // after the client is gone.
        foundation::dispatchMain([this, alive = alive_] {
            if (*alive) delegate_.clientDidFailToConnect(*this, foundation::Error(realtime::RealtimeErrorDomain, 1));
        });
    }
    // The final false says that the client will not reconnect by itself, so the service hears the
    // same kind of report from its own stop() as from a lost connection.
    void disconnect() override {
        ++record_.disconnects;
        // A client reports its own close, as a real one does.
        delegate_.clientDidDisconnect(*this, std::nullopt, false);
    }
    bool connected() const override { return false; }
    realtime::ClientDelegate& delegate() { return delegate_; }

private:
    Clients& record_;
    realtime::ClientDelegate& delegate_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class RealTimeServiceTest : public testsupport::AppTest {
    // The shared web service's settings, put back at the end as the test found them.
    MNScopedWebServiceSettings webServiceSettings_;

public:
    RealTimeServiceTest() {
        // Host and factory are in place before a test calls start(), which creates a client at
        // once in a partner mode.
        auto configuration = MNServiceConfiguration::testConfiguration();
        configuration->setPusherHost("127.0.0.1:6001");
        MNWebService::sharedService().setConfiguration(configuration);
        realtime::Client::setFactory([this](const realtime::Client::Options& options, realtime::ClientDelegate& d) {
            ++clients.created;
            clients.options = options;
            auto client = std::make_unique<FakeClient>(clients, d);
            // Taken before ownership moves to the service. It dangles once the service drops the
            // client, so it is for use after a start() and before the matching stop().
            current = client.get();
            return std::unique_ptr<realtime::Client>(std::move(client));
        });
        MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    }
    ~RealTimeServiceTest() override {
        // The service outlives the fixture and its client writes to the clients record on
        // disconnect, so it has to stop while that member still exists. The factory goes next,
        // because its lambda holds this fixture.
        service().stop();
        realtime::Client::setFactory(nullptr);
        Reachability::stopNotifier();
        Reachability::setInternetStatus(S::ViaWiFi);
        MNWebService::sharedService().setConfiguration(nullptr);
    }
    static MNRealTimeService& service() { return MNRealTimeService::sharedService(); }
    // A non-fatal failure of the current client.
    void fail(const char* domain = realtime::RealtimeErrorDomain) {
        // The code is 4100 for either domain, so the domain is what sets a fatal failure apart
        // from one that reconnects.
        service().clientDidFailToConnect(*current, foundation::Error(domain, 4100));
    }

    Clients clients;
    FakeClient* current = nullptr;
};

TEST_F(RealTimeServiceTest, ConnectsOnceInAPartnerModeAndKeepsTheConnectionWhenTheModeEnds) {
    service().start();
    service().start();
    EXPECT_EQ(clients.created, 1);
    EXPECT_EQ(clients.connects, 1);
    EXPECT_EQ(clients.options.host, "127.0.0.1:6001");
    EXPECT_EQ(clients.options.authorizationURL, MNWebService::sharedService().configuration()->host() + "auth_pusher");
    EXPECT_TRUE(clients.options.encrypted);
    EXPECT_EQ(clients.options.reconnectDelay, 3);
    // Leaving the partner mode closes nothing; the client stays until stop().
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
    runLoop();
    EXPECT_EQ(clients.disconnects, 0);
    ASSERT_NE(service().pusher(), nullptr);
    service().stop();
    EXPECT_EQ(service().pusher(), nullptr);
    EXPECT_EQ(clients.disconnects, 1);

    // Mode 0: nothing until the mode becomes a partner mode.
    service().start();
    // Still 1 from the first half: in the standard mode start() makes no client and waits for a
    // mode change.
    EXPECT_EQ(clients.created, 1);
    MNApplicationConfiguration::setMode(MNApplicationModeCompanion);
    runLoop();
    EXPECT_EQ(clients.created, 2);
    EXPECT_EQ(clients.connects, 2);
}

TEST_F(RealTimeServiceTest, TheAuthorisationCarriesTheLoginToken) {
    MNAccountService::sharedService().setLoginToken(std::string("token-42"));
    service().start();
    std::map<std::string, std::string> headers;
    current->delegate().clientWillAuthorizeChannel(*current, headers);
    // The whole map is compared, so an additional header would fail too.
    EXPECT_EQ(headers, (std::map<std::string, std::string>{{"X-Qvbackup-Auth-Token", "token-42"}}));
    MNAccountService::sharedService().setLoginToken(std::nullopt);
}

TEST_F(RealTimeServiceTest, FailuresReconnectAfterFiveSecondsUnlessFatal) {
    struct Case {
        const char* what;
        std::function<void(RealTimeServiceTest&)> report;
        int reconnects;
    } cases[] = {
        {"fatal close", [](auto& t) { t.fail(realtime::RealtimeFatalErrorDomain); }, 0},
        {"failed connection", [](auto& t) { t.fail(); }, 1},
        {"closed, the client gives up",
         [](auto& t) { service().clientDidDisconnect(*t.current, foundation::Error(realtime::RealtimeErrorDomain, 1), false); },
         1},
        {"closed, the client reconnects by itself",
         [](auto& t) { service().clientDidDisconnect(*t.current, std::nullopt, true); }, 0},
    };
    // Stopping and starting gives each case a fresh client, and the count is read after that first
    // connect. The fake does not refuse here, so one reconnection brings no further failure and
    // 600 seconds show exactly one attempt.
    for (const auto& c : cases) {
        service().stop();
        service().start();
        const int before = clients.connects;
        c.report(*this);
        advance(4.9);
        EXPECT_EQ(clients.connects, before) << c.what;
        advance(600);
        EXPECT_EQ(clients.connects - before, c.reconnects) << c.what;
    }
}

// Against a host that refuses: the first attempt and five reconnections, then one more when the
// network is next reported reachable; an established connection resets the count.
TEST_F(RealTimeServiceTest, RefusedConnectionsAreBounded) {
    clients.refuse = true;
    service().start();
    // Moves on in 120 steps of 5 seconds, so that each refusal is delivered and its wait can run
    // out before the next: 1 first attempt and 5 reconnections make 6.
    for (int i = 0; i < 120; ++i) advance(5);
    EXPECT_EQ(clients.connects, 6);
    // Having used up its attempts, the service watches the network instead of a timer.
    EXPECT_TRUE(Reachability::notifierRunning());
    Reachability::setInternetStatus(S::NotReachable);
    runLoop();
    EXPECT_EQ(clients.connects, 6);
    Reachability::setInternetStatus(S::ViaWiFi);
    runLoop();
    EXPECT_EQ(clients.connects, 7);
    for (int i = 0; i < 120; ++i) advance(5);
    // The attempt made on the network report was refused as well, and it does not bring five new
    // ones.
    EXPECT_EQ(clients.connects, 7);

    // Connected once: five reconnections are allowed again.
    clients.refuse = false;
    // Down and up again yields the one attempt that a network report allows, from 7 to 8, and this
    // one is not refused. The reported connection then resets the count, so the next failure has
    // five reconnections: 8 + 5 = 13.
    Reachability::setInternetStatus(S::NotReachable);
    Reachability::setInternetStatus(S::ViaWWAN);
    runLoop();
    service().clientDidConnect(*current);
    clients.refuse = true;
    fail();
    for (int i = 0; i < 120; ++i) advance(5);
    EXPECT_EQ(clients.connects, 8 + 5);
}

TEST_F(RealTimeServiceTest, ADisconnectionWhileUnreachableWaitsForTheNetwork) {
    service().start();
    Reachability::setInternetStatus(S::NotReachable);
    fail();
    // No timer runs while the network is down, so even 600 seconds bring no attempt.
    advance(600);
    EXPECT_EQ(clients.connects, 1);
    Reachability::setInternetStatus(S::ViaWWAN);
    runLoop();
    EXPECT_EQ(clients.connects, 2);
    // The observation ended with that report.
    EXPECT_FALSE(Reachability::notifierRunning());
    Reachability::setInternetStatus(S::NotReachable);
    Reachability::setInternetStatus(S::ViaWiFi);
    runLoop();
    advance(600);
    EXPECT_EQ(clients.connects, 2);
}

TEST_F(RealTimeServiceTest, NothingRunsAfterStop) {
    struct Case {
        const char* what;
        std::function<void(RealTimeServiceTest&)> before;
    } cases[] = {
        {"a reconnection scheduled", [](auto& t) { t.fail(); }},
        {"waiting for the network",
         [](auto& t) {
             Reachability::setInternetStatus(S::NotReachable);
             t.fail();
         }},
        {"while connecting", [](auto& t) { t.clients.refuse = true; }},
    };
    for (const auto& c : cases) {
        clients.refuse = false;
        Reachability::setInternetStatus(S::ViaWiFi);
        service().start();
        c.before(*this);
        // Read after the case has set its state, so that a connect made later can only come from
        // work that stop() left behind.
        const int before = clients.connects;
        service().stop();
        EXPECT_FALSE(Reachability::notifierRunning()) << c.what;
        // A new reachable status would set off the waiting reconnection if the observation had
        // survived stop().
        Reachability::setInternetStatus(S::ViaWWAN);
        advance(600);
        EXPECT_EQ(clients.connects, before) << c.what;
        EXPECT_EQ(service().pusher(), nullptr) << c.what;
    }
    // A report of a client that is no longer the service's own changes nothing.
    Clients other;
    // Reports to the service but was not made by its factory. The same failure from the current
    // client would reconnect after five seconds, so the service has to compare the sender with its
    // own client.
    FakeClient stale(other, service());
    clients.refuse = false;
    service().start();
    const int before = clients.connects;
    service().clientDidFailToConnect(stale, foundation::Error(realtime::RealtimeErrorDomain, 1));
    advance(600);
    EXPECT_EQ(clients.connects, before);

    // With no client: only the observations end.
    service().stop();
    MNApplicationConfiguration::setMode(MNApplicationModeStandard);
    service().start();
    EXPECT_EQ(service().pusher(), nullptr);
    service().stop();
    EXPECT_FALSE(service().started());
    // A change to a partner mode creates a client for a started service; after stop() nobody
    // listens for it.
    MNApplicationConfiguration::setMode(MNApplicationModeSharing);
    runLoop();
    EXPECT_EQ(service().pusher(), nullptr);
}

} // namespace
