// The realtime client over libsoup's WebSocket. Everything runs on the main thread: the
// connections live on GLib's default context, which the run loop turns (the desktop host's GLib
// loop turns it there). Every decision (state, timers, reconnections, subscriptions) is taken by
// the Core, which hears of the socket through reports posted to the run loop, tagged with the
// attempt they belong to, so that reports of an attempt given up are dropped and nothing of the
// client runs inside libsoup's own callbacks.
#include <algorithm>
#include <cctype>
#include <memory>

#include <libsoup/soup.h>

#include "platform/encoding/Percent.h"
#include "platform/foundation/JsonText.h"
#include "platform/foundation/MainContextLoop.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/realtime/RealtimeClient.h"

namespace realtime {
namespace {

using foundation::Error;
using nlohmann::json;

constexpr std::size_t kMaxMessageBytes = 256 * 1024;
constexpr double kMaxActivityTimeout = 120;
constexpr double kPongTimeout = 30;
// From the TCP connection to "pusher:connection_established".
constexpr double kEstablishTimeout = 30;
constexpr int kMaxReconnectionsInARow = 3;
// Connecting, the TLS handshake and the upgrade, each.
constexpr guint kSocketTimeout = 30;

Error failure(long code, const std::string& description) {
    return Error::withDescription(RealtimeErrorDomain, code, description);
}

bool isHex64(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// GLib's default context turns with the run loop, once a client has connected.
void turnGLibWithTheRunLoop() {
    static const int source = foundation::RunLoop::main().addExternalWorkSource({
        [](double maxWait) {
            // Inside a GLib dispatch the host's GLib loop turns the context itself.
            if (g_main_depth() > 0) return false;
            bool did = false;
            if (maxWait > 0) {
                did = foundation::turnDefaultContext(maxWait);
            } else {
                for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) did = true;
            }
            return did;
        },
        {},
        {},
    });
    (void)source;
}

// What the socket side tells the main loop.
struct Reports {
    std::function<void()> opened;
    std::function<void(std::string)> message;
    // The connection ended: a close frame (code, reason), or an error (no frame).
    std::function<void(int code, std::string reason)> closed;
    std::function<void(Error error, bool wasOpen)> failed;
};

// The authority file trusted besides the system's: it must anchor the server's chain, for the
// name connected to; every other check of the system's verification must have passed.
struct Trust {
    std::string caFile, host;
    guint16 port;
};

gboolean acceptCertificate(SoupMessage*, GTlsCertificate* certificate, GTlsCertificateFlags errors, gpointer data) {
    const auto& trust = *static_cast<const Trust*>(data);
    if ((errors & ~G_TLS_CERTIFICATE_UNKNOWN_CA) != 0) return FALSE;
    GError* error = nullptr;
    GTlsDatabase* authorities = g_tls_file_database_new(trust.caFile.c_str(), &error);
    if (!authorities) {
        g_clear_error(&error);
        return FALSE;
    }
    GSocketConnectable* identity = g_network_address_new(trust.host.c_str(), trust.port);
    const GTlsCertificateFlags found =
        g_tls_database_verify_chain(authorities, certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER, identity,
                                    nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, &error);
    g_object_unref(identity);
    g_object_unref(authorities);
    const bool trusted = !error && found == 0;
    g_clear_error(&error);
    return trusted;
}

// One connection attempt and, once upgraded, its WebSocket.
class Session : public std::enable_shared_from_this<Session> {
public:
    Session(SoupSession* soup, bool secure, std::string host, std::string port, std::string target,
            std::string trustedCAFile, Reports reports)
        : soup_(SOUP_SESSION(g_object_ref(soup))), cancellable_(g_cancellable_new()), secure_(secure),
          host_(std::move(host)), port_(std::move(port)), target_(std::move(target)),
          trustedCAFile_(std::move(trustedCAFile)), reports_(std::move(reports)) {}
    ~Session() {
        ended_ = true;
        release(0);
        g_object_unref(cancellable_);
        g_object_unref(soup_);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    void start() {
        // Reserved names never resolve; nothing is asked of the resolver for them.
        if (host_ == "invalid" || host_.ends_with(".invalid")) return fail("The host name was not found.");
        const bool numeric = !port_.empty() && port_.size() <= 5 &&
                             std::all_of(port_.begin(), port_.end(), [](unsigned char c) { return std::isdigit(c); });
        const int port = numeric ? std::stoi(port_) : 0;
        if (port < 1 || port > 65535) return fail("The host name was not found.");
        std::string host = host_;
        if (host.size() > 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        const auto question = target_.find('?');
        const std::string path = target_.substr(0, question);
        const std::string query = question == std::string::npos ? "" : target_.substr(question + 1);
        GUri* uri = g_uri_build(G_URI_FLAGS_ENCODED, secure_ ? "wss" : "ws", nullptr, host.c_str(), port, path.c_str(),
                                question == std::string::npos ? nullptr : query.c_str(), nullptr);
        SoupMessage* message = soup_message_new_from_uri("GET", uri);
        g_uri_unref(uri);
        if (!message) return fail("The host name was not found.");
        if (secure_ && !trustedCAFile_.empty())
            g_signal_connect_data(message, "accept-certificate", G_CALLBACK(acceptCertificate),
                                  new Trust{trustedCAFile_, host, static_cast<guint16>(port)},
                                  [](gpointer data, GClosure*) { delete static_cast<Trust*>(data); },
                                  GConnectFlags(0));
        soup_session_websocket_connect_async(soup_, message, nullptr, nullptr, G_PRIORITY_DEFAULT, cancellable_,
                                             &Session::upgraded, new std::weak_ptr<Session>(weak_from_this()));
        g_object_unref(message);
    }

    void send(const std::string& text) {
        if (ended_ || !ws_ || soup_websocket_connection_get_state(ws_) != SOUP_WEBSOCKET_STATE_OPEN) return;
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        soup_websocket_connection_send_message(ws_, SOUP_WEBSOCKET_DATA_TEXT, bytes);
        g_bytes_unref(bytes);
    }

    // With a close frame, then the socket goes once the server has answered it.
    void close() {
        ended_ = true;
        release(SOUP_WEBSOCKET_CLOSE_NORMAL);
    }
    // At once, without a close frame.
    void drop() {
        ended_ = true;
        release(0);
    }

private:
    static void upgraded(GObject* source, GAsyncResult* result, gpointer data) {
        auto* weak = static_cast<std::weak_ptr<Session>*>(data);
        const auto self = weak->lock();
        delete weak;
        GError* error = nullptr;
        SoupWebsocketConnection* ws = soup_session_websocket_connect_finish(SOUP_SESSION(source), result, &error);
        if (!self || self->ended_) {
            if (ws) g_object_unref(ws);
            g_clear_error(&error);
            return;
        }
        if (!ws) {
            const std::string what = describe(error);
            g_clear_error(&error);
            return self->fail(what);
        }
        self->ws_ = ws;
        // A message over the bound is refused before it is held: a frame over it by this
        // libsoup, a message in pieces by those that bound the whole (others hold the pieces,
        // and the message is refused once whole).
        soup_websocket_connection_set_max_incoming_payload_size(ws, kMaxMessageBytes + 1);
        if (g_object_class_find_property(G_OBJECT_GET_CLASS(ws), "max-total-message-size"))
            g_object_set(ws, "max-total-message-size", static_cast<guint64>(kMaxMessageBytes), nullptr);
        g_signal_connect(ws, "message", G_CALLBACK(&Session::received), self.get());
        g_signal_connect(ws, "error", G_CALLBACK(&Session::failedWith), self.get());
        g_signal_connect(ws, "closed", G_CALLBACK(&Session::ended), self.get());
        self->open_ = true;
        self->reports_.opened();
    }

    static std::string describe(const GError* error) {
        if (error->domain == G_RESOLVER_ERROR) return "The host name was not found.";
        if (error->domain == G_TLS_ERROR) return "A secure connection to the server could not be made.";
        if (error->domain == G_IO_ERROR &&
            (error->code == G_IO_ERROR_CONNECTION_REFUSED || error->code == G_IO_ERROR_HOST_UNREACHABLE ||
             error->code == G_IO_ERROR_NETWORK_UNREACHABLE || error->code == G_IO_ERROR_TIMED_OUT))
            return "Could not connect to the server.";
        return "The server did not accept the WebSocket connection.";
    }

    static void received(SoupWebsocketConnection*, gint, GBytes* message, gpointer data) {
        auto& self = *static_cast<Session*>(data);
        if (self.ended_) return;
        gsize size = 0;
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
        if (size > kMaxMessageBytes) {
            self.ended_ = true;
            self.release(SOUP_WEBSOCKET_CLOSE_TOO_BIG);
            return self.reports_.closed(SOUP_WEBSOCKET_CLOSE_TOO_BIG, "A message was too big.");
        }
        self.reports_.message(std::string(bytes ? bytes : "", size));
    }

    static void failedWith(SoupWebsocketConnection*, GError* error, gpointer data) {
        auto& self = *static_cast<Session*>(data);
        self.broken_ = true;
        if (error && error->domain == SOUP_WEBSOCKET_ERROR && error->code == SOUP_WEBSOCKET_CLOSE_TOO_BIG)
            self.tooBig_ = true;
    }

    // The socket is closed: after a close frame of the server's, an error or a drop.
    static void ended(SoupWebsocketConnection* ws, gpointer data) {
        auto& self = *static_cast<Session*>(data);
        if (self.ended_) return;
        self.ended_ = true;
        const int code = soup_websocket_connection_get_close_code(ws);
        const char* reason = soup_websocket_connection_get_close_data(ws);
        const bool tooBig = self.tooBig_, broken = self.broken_;
        self.release(0);
        if (tooBig) return self.reports_.closed(SOUP_WEBSOCKET_CLOSE_TOO_BIG, "A message was too big.");
        if (broken || code == 0) return self.reports_.failed(failure(RealtimeConnectionDropped, "The connection was lost."), true);
        // A close frame without a code.
        self.reports_.closed(code == SOUP_WEBSOCKET_CLOSE_NO_STATUS ? 0 : code, reason ? reason : "");
    }

    void fail(const std::string& what) {
        if (ended_) return;
        ended_ = true;
        release(0);
        reports_.failed(failure(open_ ? RealtimeConnectionDropped : RealtimeConnectionFailed, what), open_);
    }

    // Hands the socket back to libsoup: closed with that code (it goes when the server has
    // answered the close frame), or at once without one (0). Nothing of this session is called
    // afterwards.
    void release(int closeCode) {
        g_cancellable_cancel(cancellable_);
        SoupWebsocketConnection* ws = ws_;
        if (!ws) return;
        ws_ = nullptr;
        g_signal_handlers_disconnect_by_data(ws, this);
        if (closeCode != 0 && soup_websocket_connection_get_state(ws) != SOUP_WEBSOCKET_STATE_CLOSED) {
            // The reference goes with the socket.
            g_signal_connect(ws, "closed", G_CALLBACK(+[](SoupWebsocketConnection* closed, gpointer) {
                                 g_object_unref(closed);
                             }),
                             nullptr);
            if (soup_websocket_connection_get_state(ws) == SOUP_WEBSOCKET_STATE_OPEN)
                soup_websocket_connection_close(ws, static_cast<gushort>(closeCode), nullptr);
            return;
        }
        // Its last reference: the socket closes without a close frame.
        g_object_unref(ws);
    }

    SoupSession* soup_;
    GCancellable* cancellable_;
    bool secure_;
    std::string host_, port_, target_, trustedCAFile_;
    Reports reports_;
    SoupWebsocketConnection* ws_ = nullptr;
    bool open_ = false;
    bool ended_ = false;
    bool broken_ = false; // an error ended the socket
    bool tooBig_ = false;
};

// Main-loop state.
struct Core : std::enable_shared_from_this<Core> {
    enum class State { Disconnected, Connecting, Connected };

    Core(Client& owner, Client::Options options, ClientDelegate& delegate)
        : owner(owner), options(std::move(options)), delegate(delegate) {}
    ~Core() {
        session.reset();
        if (soup) g_object_unref(soup);
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    Client& owner;
    Client::Options options;
    ClientDelegate& delegate;
    SoupSession* soup = nullptr; // made on the first connection: libsoup loads then
    bool retired = false;        // the client is gone

    State state = State::Disconnected;
    std::uint64_t attempt = 0;
    bool automatic = false;  // the attempt under way is one of the client's own reconnections
    int reconnectionsInARow = 0;
    bool working = false;    // the outside work of the attempt under way is counted
    std::shared_ptr<Session> session;
    std::string socketID;
    double activityTimeout = kMaxActivityTimeout;
    std::shared_ptr<foundation::Timer> activityTimer, answerTimer, reconnectTimer;

    std::map<std::string, bool> channels; // wire name -> subscribed
    std::map<std::string, std::map<std::string, std::vector<EventHandler>>> bindings;

    void beginWork() {
        if (!working) foundation::OutsideWork::begin();
        working = true;
    }
    void endWork() {
        if (working) foundation::OutsideWork::end();
        working = false;
    }
    static void cancel(std::shared_ptr<foundation::Timer>& timer) {
        if (timer) timer->invalidate();
        timer.reset();
    }
    std::shared_ptr<foundation::Timer> after(double seconds, void (Core::*action)(std::uint64_t)) {
        return foundation::RunLoop::main().scheduleTimer(
            seconds, false, [weak = weak_from_this(), action, current = attempt](foundation::Timer&) {
                if (auto self = weak.lock()) ((*self).*action)(current);
            });
    }

    void open(bool byItself) {
        cancel(reconnectTimer);
        if (retired) return;
        ++attempt;
        automatic = byItself;
        state = State::Connecting;
        socketID.clear();
        beginWork();
        std::string host = options.host, port = options.encrypted ? "443" : "80";
        if (const auto colon = host.rfind(':'); colon != std::string::npos && host.find(']') == std::string::npos) {
            port = host.substr(colon + 1);
            host.resize(colon);
        }
        Reports reports;
        auto post = [weak = weak_from_this(), current = attempt](auto action) {
            foundation::dispatchMain([weak, current, action = std::move(action)]() mutable {
                auto self = weak.lock();
                if (self && self->attempt == current && self->state != State::Disconnected) action(*self);
            });
        };
        reports.opened = [] {}; // the protocol's own greeting marks the connection
        reports.message = [post](std::string text) { post([text = std::move(text)](Core& c) { c.received(text); }); };
        reports.closed = [post](int code, std::string reason) {
            post([code, reason = std::move(reason)](Core& c) { c.closed(code, reason); });
        };
        reports.failed = [post](Error error, bool) { post([error](Core& c) { c.lost(error); }); };
        if (!soup) {
            turnGLibWithTheRunLoop();
            // No proxy and no extensions: the connection goes straight to the server.
            soup = soup_session_new_with_options("proxy-resolver", nullptr, "timeout", kSocketTimeout, nullptr);
        }
        session = std::make_shared<Session>(soup, options.encrypted, host, port, connectionTarget(options.key),
                                            options.encrypted ? options.trustedCAFile.string() : std::string(),
                                            std::move(reports));
        session->start();
        answerTimer = after(kEstablishTimeout, &Core::notEstablished);
    }

    // Ends the attempt under way; the socket goes, the subscriptions wait for the next one.
    void teardown(bool graceful) {
        cancel(activityTimer);
        cancel(answerTimer);
        if (session) graceful ? session->close() : session->drop();
        session.reset();
        ++attempt;
        state = State::Disconnected;
        for (auto& [name, subscribed] : channels) subscribed = false;
        endWork();
    }

    void connect() {
        if (state != State::Disconnected) return;
        open(false);
    }

    void disconnect() {
        const bool wasActive = state != State::Disconnected || reconnectTimer;
        cancel(reconnectTimer);
        if (state != State::Disconnected) teardown(true);
        if (wasActive) delegate.clientDidDisconnect(owner, std::nullopt, false);
    }

    // The connection is gone. A connection that was up and closed with a code that allows it
    // (or dropped), and a failed attempt of the client's own, are tried again after the delay,
    // at most kMaxReconnectionsInARow times without an established connection; else reported.
    void ended(const Error& error, bool retryable) {
        const bool wasEstablished = state == State::Connected;
        const bool byItself = automatic;
        teardown(false);
        const bool fatal = error.domain == RealtimeFatalErrorDomain;
        const bool mayRetry = !fatal && ((wasEstablished && retryable) || (!wasEstablished && byItself));
        if (mayRetry && reconnectionsInARow < kMaxReconnectionsInARow) {
            ++reconnectionsInARow;
            reconnectTimer = foundation::RunLoop::main().scheduleTimer(
                options.reconnectDelay, false, [weak = weak_from_this()](foundation::Timer&) {
                    if (auto self = weak.lock()) {
                        self->reconnectTimer.reset();
                        if (self->state == State::Disconnected) self->open(true);
                    }
                });
            delegate.clientDidDisconnect(owner, error, true);
            return;
        }
        if (!wasEstablished && !byItself) delegate.clientDidFailToConnect(owner, error);
        else delegate.clientDidDisconnect(owner, error, false);
    }

    void lost(const Error& error) { ended(error, error.code == RealtimeConnectionDropped); }

    void closed(int code, const std::string& reason) {
        if (code >= 4000 && code <= 4099)
            return ended(Error::withDescription(RealtimeFatalErrorDomain, code, reason), false);
        const bool retryable = code >= 4100 && code <= 4299;
        ended(Error::withDescription(RealtimeErrorDomain, code, reason.empty() ? "The server closed the connection." : reason),
              retryable);
    }

    void notEstablished(std::uint64_t current) {
        if (current != attempt || state != State::Connecting) return;
        answerTimer.reset();
        lost(failure(RealtimeConnectionFailed, "The server did not answer."));
    }

    void silence(std::uint64_t current) {
        if (current != attempt || state != State::Connected) return;
        activityTimer.reset();
        send({{"event", "pusher:ping"}, {"data", json::object()}});
        answerTimer = after(kPongTimeout, &Core::noPong);
    }

    void noPong(std::uint64_t current) {
        if (current != attempt || state != State::Connected) return;
        answerTimer.reset();
        lost(failure(RealtimeConnectionDropped, "The server did not answer a ping."));
    }

    void restartActivityTimer() {
        cancel(activityTimer);
        cancel(answerTimer);
        activityTimer = after(activityTimeout, &Core::silence);
    }

    void send(const json& message) {
        // A text frame is UTF-8 only; a name from elsewhere must not end the connection's thread.
        if (session) session->send(foundation::jsonForReaders(message));
    }

    static json parsedData(const json& data) {
        if (!data.is_string()) return data;
        json parsed = json::parse(data.get<std::string>(), nullptr, false);
        return parsed.is_discarded() ? data : parsed;
    }

    void received(const std::string& text) {
        const json message = json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("event") || !message["event"].is_string()) return;
        const std::string event = message["event"];
        const json data = parsedData(message.contains("data") ? message["data"] : json());
        const std::string channel =
            message.contains("channel") && message["channel"].is_string() ? message["channel"].get<std::string>() : "";

        if (event == "pusher:connection_established") {
            if (state != State::Connecting || !data.is_object() || !data.contains("socket_id") ||
                !data["socket_id"].is_string())
                return;
            socketID = data["socket_id"];
            activityTimeout = kMaxActivityTimeout;
            if (data.contains("activity_timeout") && data["activity_timeout"].is_number() &&
                data["activity_timeout"].get<double>() > 0)
                activityTimeout = std::min(kMaxActivityTimeout, data["activity_timeout"].get<double>());
            state = State::Connected;
            reconnectionsInARow = 0;
            endWork();
            restartActivityTimer();
            const auto current = attempt;
            delegate.clientDidConnect(owner);
            if (current != attempt) return;
            for (const auto& [name, subscribed] : channels) requestSubscription(name);
            return;
        }
        if (state != State::Connected) return;
        restartActivityTimer();
        if (event == "pusher:ping") {
            send({{"event", "pusher:pong"}, {"data", json::object()}});
        } else if (event == "pusher_internal:subscription_succeeded") {
            if (auto it = channels.find(channel); it != channels.end() && !it->second) {
                it->second = true;
                delegate.clientDidSubscribe(owner, channel);
            }
        } else if (event == "pusher:subscription_error") {
            if (channels.count(channel))
                delegate.clientDidFailToSubscribe(owner, channel,
                                                  failure(RealtimeSubscriptionRefused, "The subscription was refused."));
        } else if (event.rfind("pusher:", 0) != 0 && event.rfind("pusher_internal:", 0) != 0 && !channel.empty()) {
            const auto on = bindings.find(channel);
            if (on == bindings.end()) return;
            const auto handlers = on->second.find(event);
            if (handlers == on->second.end()) return;
            // A handler may bind or unsubscribe: call a copy.
            const auto calls = handlers->second;
            for (const auto& handler : calls) handler(data);
        }
    }

    void requestSubscription(const std::string& channel) {
        if (state != State::Connected) return;
        if (channel.rfind("private-", 0) != 0) {
            send({{"event", "pusher:subscribe"}, {"data", {{"channel", channel}}}});
            return;
        }
        if (!options.authorizer) {
            delegate.clientDidFailToSubscribe(owner, channel,
                                              failure(RealtimeAuthorizationFailed, "No authorisation is possible."));
            return;
        }
        AuthorizationRequest request;
        request.url = options.authorizationURL;
        request.body = "socket_id=" + encoding::percentEncode(socketID) +
                       "&channel_name=" + encoding::percentEncode(channel);
        request.headers["Content-Type"] = "application/x-www-form-urlencoded";
        delegate.clientWillAuthorizeChannel(owner, request.headers);
        // Counted until the reply comes or the request is dropped unanswered.
        foundation::OutsideWork::begin();
        std::shared_ptr<void> work(nullptr, [](void*) { foundation::OutsideWork::end(); });
        options.authorizer(request, [weak = weak_from_this(), channel, current = attempt,
                                     work](const AuthorizationReply& reply) {
            auto self = weak.lock();
            if (!self || self->attempt != current || self->state != State::Connected || !self->channels.count(channel))
                return;
            self->authorized(channel, reply);
        });
    }

    void authorized(const std::string& channel, const AuthorizationReply& reply) {
        std::string auth;
        if (!reply.error && reply.status >= 200 && reply.status < 300) {
            const json body = json::parse(reply.body, nullptr, false);
            if (body.is_object() && body.contains("auth") && body["auth"].is_string()) {
                const std::string value = body["auth"];
                const std::string prefix = options.key + ":";
                if (value.rfind(prefix, 0) == 0 && isHex64(value.substr(prefix.size()))) auth = value;
            }
        }
        if (auth.empty()) {
            delegate.clientDidFailToSubscribe(owner, channel,
                                              reply.error ? *reply.error
                                                          : failure(RealtimeAuthorizationFailed,
                                                                    "The channel was not authorised."));
            return;
        }
        send({{"event", "pusher:subscribe"}, {"data", {{"channel", channel}, {"auth", auth}}}});
    }

    void subscribe(const std::string& channel) {
        if (channels.count(channel)) return;
        channels[channel] = false;
        requestSubscription(channel);
    }

    void unsubscribe(const std::string& channel) {
        bindings.erase(channel);
        if (!channels.erase(channel)) return;
        if (state == State::Connected) send({{"event", "pusher:unsubscribe"}, {"data", {{"channel", channel}}}});
    }
};

class WebSocketClient : public Client {
public:
    WebSocketClient(const Options& options, ClientDelegate& delegate)
        : core_(std::make_shared<Core>(*this, options, delegate)) {}
    // The client may go from inside one of its own reports: nothing of it runs afterwards. The
    // socket of the attempt under way goes at once; what libsoup still has under way for it
    // (a name lookup, a handshake) ends on its own and reaches nothing of the client.
    ~WebSocketClient() override {
        Core::cancel(core_->reconnectTimer);
        core_->teardown(false);
        core_->channels.clear();
        core_->bindings.clear();
        core_->retired = true;
    }
    void connect() override { core_->connect(); }
    void disconnect() override { core_->disconnect(); }
    bool connected() const override { return core_->state == Core::State::Connected; }
    void subscribe(const std::string& channel) override { core_->subscribe(channel); }
    void unsubscribe(const std::string& channel) override { core_->unsubscribe(channel); }
    void bind(const std::string& channel, const std::string& event, EventHandler handler) override {
        core_->bindings[channel][event].push_back(std::move(handler));
    }

private:
    std::shared_ptr<Core> core_;
};

} // namespace

std::string connectionTarget(const std::string& key) {
    return "/app/" + encoding::percentEncode(key) + "?protocol=7&client=cpp&version=1.0&flash=false";
}

std::unique_ptr<Client> makeWebSocketClient(const Client::Options& options, ClientDelegate& delegate) {
    return std::make_unique<WebSocketClient>(options, delegate);
}

} // namespace realtime
