/*
 * Keeps one realtime client connected while the application is in companion or sharing mode.
 * Starting, or a later mode change, creates the client, which reports back through the delegate
 * methods. Failures lead to handleDisconnectionWithError, which either schedules a delayed
 * reconnection or waits for a reachability notification. A generation number cancels scheduled
 * reconnections, and comparing the reporting client with pusher_ filters out late connection
 * reports. Channel authorisation takes a separate path through the web service, with the login
 * token added as a header.
 */
#include "partner/MNRealTimeService.h"

#include "model/MNApplicationConfiguration.h"
#include "online/MNAccountService.h"
#include "online/MNWebService.h"
#include "online/MNWebServiceTransfer.h"
#include "platform/foundation/Reachability.h"
#include "platform/foundation/RunLoop.h"

using foundation::Reachability;

namespace {

// A channel's authorisation goes through the web layer: its trusted authorities, cookies and
// limits.
void authorizeThroughWebService(const realtime::AuthorizationRequest& request,
                                std::function<void(const realtime::AuthorizationReply&)> reply) {
    auto& web = MNWebService::sharedService();
    foundation::Error error;
    auto post = MNWebService::requestWithURL(request.url, "POST", &error);
    if (!post) {
        // With no request to send, the failure still goes back through reply, posted to the main
        // loop so that it arrives after this function has returned.
        foundation::dispatchMain([reply, error] { reply({error, 0, {}}); });
        return;
    }
    for (const auto& [name, value] : request.headers) post->headers.emplace_back(name, value);
    post->body = request.body;
    const auto limits = web.limits();
    MNTransferOptions options;
    options.dataTimeout = limits.dataTimeout;
    options.resourceTimeout = limits.resourceTimeout;
    options.maxBytes = limits.maxReplyBytes;
    options.trustedCAFile = limits.trustedCAFile;
    web.startTransfer(std::move(*post), std::move(options), [reply](MNTransferResult& result) {
        reply({result.error, result.response.statusCode, result.body});
        return false;
    });
}

} // namespace

MNRealTimeService& MNRealTimeService::sharedService() {
    static MNRealTimeService service;
    return service;
}

void MNRealTimeService::start() {
    if (started_) return;
    started_ = true;
    reconnectionsInARow_ = 0;
    if (MNApplicationConfiguration::isCompanionMode() || MNApplicationConfiguration::isDataSharingToPartner())
        connectToPusher();
    // Registered whatever the current mode, so that switching to companion or sharing mode later
    // connects without another start.
    modeObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        MNApplicationModeChangedNotification, [this](const foundation::Notification&) { applicationModeChanged(); });
}

void MNRealTimeService::stop() {
    modeObserver_.reset();
    stopObservingReachability();
    // Scheduled reconnections hold the old number and do nothing when their delay ends.
    ++generation_;
    // Taken out first: whatever the client reports while it disconnects is no longer ours.
    if (auto client = std::move(pusher_)) client->disconnect();
    started_ = false;
}

void MNRealTimeService::connectToPusher() {
    if (pusher_) return;
    const auto configuration = MNWebService::sharedService().configuration();
    // Nothing here schedules another try; the next mode change or a new start has to call this
    // again.
    if (!configuration) return;
    realtime::Client::Options options;
    options.key = configuration->pusherKey();
    options.host = configuration->pusherHost();
    options.encrypted = true;
    options.authorizationURL = configuration->host() + "auth_pusher";
    options.reconnectDelay = kClientReconnectDelay;
    options.trustedCAFile = configuration->trustedCAFile().empty() ? MNWebService::sharedService().limits().trustedCAFile
                                                                    : configuration->trustedCAFile();
    options.authorizer = authorizeThroughWebService;
    // For example, a reconnection scheduled under generation 3 finds 5 after a stop and a new
    // client, so it can't call connect on a client it was not meant for.
    ++generation_;
    // Stored before connect is called, because the delegate methods ignore reports from a client
    // that is not in pusher_.
    pusher_ = realtime::Client::create(options, *this);
    if (pusher_) pusher_->connect();
}

// Can run any number of times: connectToPusher returns early while a client exists, so repeated
// notifications open no second connection.
void MNRealTimeService::applicationModeChanged() {
    if (MNApplicationConfiguration::isCompanionMode() || MNApplicationConfiguration::isDataSharingToPartner())
        connectToPusher();
}

void MNRealTimeService::handleDisconnectionWithError(const std::optional<foundation::Error>& error) {
    // A fatal error ends the attempts: no delayed reconnection and no wait for the network. The
    // client stays in pusher_, so a new one is created only after stop.
    if (error && error->domain == realtime::RealtimeFatalErrorDomain) return;
    // The count goes from 0 to 5, so five failures in a row each schedule a reconnection and the
    // sixth falls through to the network wait. Only a successful connection or a new start resets
    // it.
    if (Reachability::internetStatus() != Reachability::Status::NotReachable &&
        reconnectionsInARow_ < kMaxReconnectionsInARow) {
        ++reconnectionsInARow_;
        foundation::dispatchAfter(kReconnectDelay, [this, generation = generation_] {
            if (generation == generation_ && pusher_) pusher_->connect();
        });
        return;
    }
    // Unreachable, or too many failures in a row against a host that is there: wait for the
    // network to be reported reachable.
    observeReachability();
}

void MNRealTimeService::observeReachability() {
    // Lets the notifier be started once per wait, matching the single stopNotifier in
    // stopObservingReachability.
    if (reachabilityObserver_.active()) return;
    reachabilityObserver_ = foundation::NotificationCenter::defaultCenter().addObserver(
        foundation::ReachabilityChangedNotification,
        [this](const foundation::Notification& notification) { reachabilityChanged(notification); });
    Reachability::startNotifier();
}

void MNRealTimeService::stopObservingReachability() {
    if (!reachabilityObserver_.active()) return;
    reachabilityObserver_.reset();
    Reachability::stopNotifier();
}

void MNRealTimeService::reachabilityChanged(const foundation::Notification& notification) {
    const nlohmann::json& status = notification.userInfo["status"];
    if (!status.is_number_integer() || status.get<int>() == static_cast<int>(Reachability::Status::NotReachable))
        return;
    // Must come before connect: a failure reported during connect would otherwise find the
    // observer still active, register nothing, and then lose that observer here.
    stopObservingReachability();
    if (pusher_) pusher_->connect();
}

void MNRealTimeService::clientDidConnect(realtime::Client& client) {
    if (&client != pusher_.get()) return;
    reconnectionsInARow_ = 0;
}

void MNRealTimeService::clientDidFailToConnect(realtime::Client& client, const std::optional<foundation::Error>& error) {
    if (&client != pusher_.get()) return;
    handleDisconnectionWithError(error);
}

void MNRealTimeService::clientDidDisconnect(realtime::Client& client, const std::optional<foundation::Error>& error,
                                            bool willReconnect) {
    // When the client reconnects by itself, a second reconnection from here would compete with it,
    // and the count in a row is left alone.
    if (&client != pusher_.get() || willReconnect) return;
    handleDisconnectionWithError(error);
}

// The token is read at each authorisation, so a new login is picked up without a new client; with
// no token the header is left out.
void MNRealTimeService::clientWillAuthorizeChannel(realtime::Client&, std::map<std::string, std::string>& headers) {
    // The login token goes only into the authorisation request.
    if (const auto token = MNAccountService::sharedService().loginToken()) headers["X-Qvbackup-Auth-Token"] = *token;
}
