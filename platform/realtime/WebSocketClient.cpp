// The realtime client over Boost.Beast. The socket side (Session) lives on the client's own
// I/O thread; every decision (state, timers, reconnections, subscriptions) is taken by the Core
// on the main loop, which hears of the socket through posted reports tagged with the attempt
// they belong to, so that reports of an attempt given up are dropped.
#include <algorithm>
#include <cctype>
#include <deque>
#include <thread>
#include <type_traits>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include "platform/encoding/Percent.h"
#include "platform/foundation/OutsideWork.h"
#include "platform/foundation/RunLoop.h"
#include "platform/realtime/RealtimeClient.h"

namespace realtime {
namespace {

namespace beast = boost::beast;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using foundation::Error;
using nlohmann::json;

constexpr std::size_t kMaxMessageBytes = 256 * 1024;
constexpr double kMaxActivityTimeout = 120;
constexpr double kPongTimeout = 30;
// From the TCP connection to "pusher:connection_established".
constexpr double kEstablishTimeout = 30;
constexpr int kMaxReconnectionsInARow = 3;

Error failure(long code, const std::string& description) {
    return Error::withDescription(RealtimeErrorDomain, code, description);
}

bool isIPAddress(const std::string& host) {
    boost::system::error_code ec;
    net::ip::make_address(host, ec);
    return !ec;
}

bool isHex64(const std::string& text) {
    return text.size() == 64 &&
           std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

// What the socket side tells the main loop.
struct Reports {
    std::function<void()> opened;
    std::function<void(std::string)> message;
    // The connection ended: a close frame (code, reason), or an error (no frame).
    std::function<void(int code, std::string reason)> closed;
    std::function<void(Error error, bool wasOpen)> failed;
};

class Session {
public:
    virtual ~Session() = default;
    virtual void start() = 0;
    virtual void send(std::string text) = 0;
    virtual void close() = 0;
    virtual void drop() = 0;
};

template <bool Secure>
class SessionOf : public Session, public std::enable_shared_from_this<SessionOf<Secure>> {
    using Layer = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    SessionOf(net::io_context& io, ssl::context* tls, std::string host, std::string port, std::string target,
              Reports reports)
        : resolver_(io), ws_(make(io, tls)), host_(std::move(host)), port_(std::move(port)),
          target_(std::move(target)), reports_(std::move(reports)) {}

    void start() override {
        net::post(resolver_.get_executor(), [self = this->shared_from_this()] { self->resolve(); });
    }
    void send(std::string text) override {
        net::post(resolver_.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
            if (!self->open_ || self->ended_) return;
            self->outbox_.push_back(std::move(text));
            if (self->outbox_.size() == 1) self->write();
        });
    }
    void close() override {
        net::post(resolver_.get_executor(), [self = this->shared_from_this()] {
            if (self->ended_) return;
            self->ended_ = true;
            if (!self->open_) return self->shut();
            self->ws_.async_close(websocket::close_code::normal, [self](beast::error_code) { self->shut(); });
        });
    }
    void drop() override {
        net::post(resolver_.get_executor(), [self = this->shared_from_this()] {
            self->ended_ = true;
            self->shut();
        });
    }

private:
    static websocket::stream<Layer> make(net::io_context& io, ssl::context* tls) {
        if constexpr (Secure) return websocket::stream<Layer>(io, *tls);
        else return websocket::stream<Layer>(io);
    }

    void shut() {
        resolver_.cancel();
        beast::error_code ignored;
        beast::get_lowest_layer(ws_).socket().close(ignored);
    }

    void fail(const std::string& what) {
        if (ended_) return;
        ended_ = true;
        shut();
        reports_.failed(failure(open_ ? RealtimeConnectionDropped : RealtimeConnectionFailed, what), open_);
    }

    void resolve() {
        if (ended_) return;
        // Reserved names never resolve; nothing is asked of the resolver for them.
        if (host_ == "invalid" || host_.ends_with(".invalid")) return fail("The host name was not found.");
        resolver_.async_resolve(host_, port_, [self = this->shared_from_this()](beast::error_code ec,
                                                                                tcp::resolver::results_type found) {
            if (ec) return self->fail("The host name was not found.");
            beast::get_lowest_layer(self->ws_).expires_after(std::chrono::seconds(30));
            beast::get_lowest_layer(self->ws_).async_connect(
                found, [self](beast::error_code ec, const tcp::endpoint&) {
                    if (ec) return self->fail("Could not connect to the server.");
                    self->secure();
                });
        });
    }

    void secure() {
        if (ended_) return;
        if constexpr (Secure) {
            SSL* handle = ws_.next_layer().native_handle();
            X509_VERIFY_PARAM* param = SSL_get0_param(handle);
            // The name (or address) the certificate must be for.
            if (isIPAddress(host_)) {
                X509_VERIFY_PARAM_set1_ip_asc(param, host_.c_str());
            } else {
                SSL_set_tlsext_host_name(handle, host_.c_str());
                X509_VERIFY_PARAM_set1_host(param, host_.c_str(), 0);
            }
            ws_.next_layer().set_verify_mode(ssl::verify_peer);
            ws_.next_layer().async_handshake(ssl::stream_base::client, [self = this->shared_from_this()](
                                                                           beast::error_code ec) {
                if (ec) return self->fail("A secure connection to the server could not be made.");
                self->upgrade();
            });
        } else {
            upgrade();
        }
    }

    void upgrade() {
        if (ended_) return;
        beast::get_lowest_layer(ws_).expires_never();
        websocket::stream_base::timeout timeouts = websocket::stream_base::timeout::suggested(beast::role_type::client);
        timeouts.handshake_timeout = std::chrono::seconds(30);
        ws_.set_option(timeouts);
        ws_.auto_fragment(false);
        ws_.async_handshake(host_ + ":" + port_, target_, [self = this->shared_from_this()](beast::error_code ec) {
            if (ec) return self->fail("The server did not accept the WebSocket connection.");
            if (self->ended_) return;
            self->open_ = true;
            self->reports_.opened();
            self->read();
        });
    }

    // A message is read in pieces so that one over the bound is refused before it is held.
    void read() {
        ws_.async_read_some(buffer_, 64 * 1024, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (self->ended_) return;
            if (ec == websocket::error::closed) {
                self->ended_ = true;
                self->shut();
                return self->reports_.closed(self->ws_.reason().code, std::string(self->ws_.reason().reason.c_str()));
            }
            if (ec) return self->fail("The connection was lost.");
            if (self->buffer_.size() > kMaxMessageBytes) return self->refuseOversized();
            if (!self->ws_.is_message_done()) return self->read();
            std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            self->reports_.message(std::move(text));
            self->read();
        });
    }

    void refuseOversized() {
        ended_ = true;
        buffer_.clear();
        buffer_.shrink_to_fit();
        ws_.async_close(websocket::close_code::too_big, [self = this->shared_from_this()](beast::error_code) { self->shut(); });
        reports_.closed(websocket::close_code::too_big, "A message was too big.");
    }

    void write() {
        ws_.text(true);
        ws_.async_write(net::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return self->fail("The connection was lost.");
            self->outbox_.pop_front();
            if (!self->outbox_.empty() && !self->ended_) self->write();
        });
    }

    tcp::resolver resolver_;
    websocket::stream<Layer> ws_;
    std::string host_, port_, target_;
    Reports reports_;
    beast::flat_buffer buffer_;
    std::deque<std::string> outbox_;
    bool open_ = false;
    bool ended_ = false;
};

// The I/O thread of one client.
struct IoThread {
    net::io_context io;
    net::executor_work_guard<net::io_context::executor_type> guard = net::make_work_guard(io);
    std::thread thread;
    IoThread() : thread([this] { io.run(); }) {}
    ~IoThread() {
        guard.reset();
        io.stop();
        thread.join();
    }
};

// Main-loop state.
struct Core : std::enable_shared_from_this<Core> {
    enum class State { Disconnected, Connecting, Connected };

    Core(Client& owner, Client::Options options, ClientDelegate& delegate)
        : owner(owner), options(std::move(options)), delegate(delegate) {}

    Client& owner;
    Client::Options options;
    ClientDelegate& delegate;
    std::shared_ptr<ssl::context> tls;
    IoThread* io = nullptr;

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
        if (!io) return;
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
        if (options.encrypted) {
            if (!tls) tls = makeTLS();
            session = std::make_shared<SessionOf<true>>(io->io, tls.get(), host, port, connectionTarget(options.key),
                                                        std::move(reports));
        } else {
            session = std::make_shared<SessionOf<false>>(io->io, nullptr, host, port, connectionTarget(options.key),
                                                         std::move(reports));
        }
        session->start();
        answerTimer = after(kEstablishTimeout, &Core::notEstablished);
    }

    std::shared_ptr<ssl::context> makeTLS() const {
        auto context = std::make_shared<ssl::context>(ssl::context::tls_client);
        context->set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3);
        boost::system::error_code ignored;
        context->set_default_verify_paths(ignored);
        if (!options.trustedCAFile.empty()) context->load_verify_file(options.trustedCAFile.string(), ignored);
        context->set_verify_mode(ssl::verify_peer);
        return context;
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
        if (session) session->send(message.dump());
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
        : io_(std::make_shared<IoThread>()), core_(std::make_shared<Core>(*this, options, delegate)) {
        core_->io = io_.get();
    }
    // The client may go from inside one of its own reports: nothing of it runs afterwards.
    ~WebSocketClient() override {
        Core::cancel(core_->reconnectTimer);
        core_->teardown(false);
        core_->channels.clear();
        core_->bindings.clear();
        core_->io = nullptr;
        // The I/O thread ends elsewhere: a name lookup under way may take a while to give up,
        // and the main loop does not wait for it.
        foundation::dispatchBackground([io = std::move(io_)]() mutable { io.reset(); });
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
    // The sessions' sockets and the thread that runs them.
    std::shared_ptr<IoThread> io_;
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
