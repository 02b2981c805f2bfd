#include "tests/support/RealtimePeer.h"

#include <atomic>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <type_traits>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "online/Crypto.h"

namespace testsupport {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
namespace ssl = net::ssl;
using tcp = net::ip::tcp;
using nlohmann::json;

namespace {

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

class Connection {
public:
    virtual ~Connection() = default;
    virtual void send(std::string text) = 0;
    virtual void close(int code, std::string reason) = 0;
    virtual void drop() = 0;
    virtual bool subscribedTo(const std::string& channel) = 0; // on the I/O thread
};

} // namespace

struct RealtimePeer::Impl : std::enable_shared_from_this<RealtimePeer::Impl> {
    std::string key, secret;
    net::io_context io;
    std::optional<ssl::context> tls;
    tcp::acceptor plain{io}, secure{io};
    std::thread thread;

    mutable std::mutex mutex;
    std::vector<std::weak_ptr<Connection>> open;
    std::string lastTarget;
    std::atomic<int> connections{0}, subscriptions{0}, refused{0}, pings{0};
    std::atomic<bool> refusing{false}, answersPings{true};
    std::atomic<int> activityTimeout{120};
    std::atomic<int> nextSocket{1};

    void listen(tcp::acceptor& acceptor) {
        acceptor.open(tcp::v4());
        acceptor.set_option(net::socket_base::reuse_address(true));
        acceptor.bind({net::ip::make_address("127.0.0.1"), 0});
        acceptor.listen();
    }
    void accept(tcp::acceptor& acceptor, bool isSecure);

    std::vector<std::shared_ptr<Connection>> live() {
        std::lock_guard lock(mutex);
        std::vector<std::shared_ptr<Connection>> out;
        for (auto it = open.begin(); it != open.end();) {
            if (auto c = it->lock()) {
                out.push_back(c);
                ++it;
            } else {
                it = open.erase(it);
            }
        }
        return out;
    }
    // Runs on the I/O thread and waits for it.
    void onIo(std::function<void()> work) {
        std::promise<void> done;
        net::post(io, [&] {
            work();
            done.set_value();
        });
        done.get_future().wait();
    }
};

namespace {

template <bool Secure>
class ConnectionOf : public Connection, public std::enable_shared_from_this<ConnectionOf<Secure>> {
    using Layer = std::conditional_t<Secure, beast::ssl_stream<beast::tcp_stream>, beast::tcp_stream>;

public:
    ConnectionOf(tcp::socket socket, RealtimePeer::Impl& peer) : ws_(make(std::move(socket), peer)), peer_(peer) {}

    void start() {
        if constexpr (Secure) {
            ws_.next_layer().async_handshake(ssl::stream_base::server, [self = this->shared_from_this()](beast::error_code ec) {
                if (!ec) self->readUpgrade();
            });
        } else {
            readUpgrade();
        }
    }

    void send(std::string text) override {
        net::post(ws_.get_executor(), [self = this->shared_from_this(), text = std::move(text)]() mutable {
            self->queue(std::move(text));
        });
    }
    void close(int code, std::string reason) override {
        net::post(ws_.get_executor(), [self = this->shared_from_this(), code, reason] {
            if (!self->open_ || self->closing_) return;
            self->closing_ = true;
            websocket::close_reason frame;
            frame.code = static_cast<std::uint16_t>(code);
            frame.reason.assign(reason.data(), std::min<std::size_t>(reason.size(), frame.reason.max_size()));
            self->ws_.async_close(frame, [self](beast::error_code) {});
        });
    }
    void drop() override {
        net::post(ws_.get_executor(), [self = this->shared_from_this()] {
            beast::error_code ignored;
            beast::get_lowest_layer(self->ws_).socket().shutdown(tcp::socket::shutdown_both, ignored);
            beast::get_lowest_layer(self->ws_).socket().close(ignored);
        });
    }
    bool subscribedTo(const std::string& channel) override { return channels_.count(channel) > 0; }

private:
    static websocket::stream<Layer> make(tcp::socket socket, RealtimePeer::Impl& peer) {
        if constexpr (Secure) return websocket::stream<Layer>(std::move(socket), *peer.tls);
        else return websocket::stream<Layer>(std::move(socket));
    }

    void readUpgrade() {
        http::async_read(ws_.next_layer(), buffer_, request_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            const std::string target(self->request_.target());
            {
                std::lock_guard lock(self->peer_.mutex);
                self->peer_.lastTarget = target;
            }
            const std::string prefix = "/app/" + self->peer_.key;
            const bool known = target.rfind(prefix, 0) == 0 &&
                               (target.size() == prefix.size() || target[prefix.size()] == '?');
            self->ws_.async_accept(self->request_, [self, known](beast::error_code ec) {
                if (ec) return;
                self->open_ = true;
                if (!known) {
                    // An application this server does not know: an error, then a close that
                    // forbids reconnecting unchanged.
                    self->queue(json{{"event", "pusher:error"}, {"data", {{"code", 4001}, {"message", "App key not in this cluster"}}}}.dump());
                    self->close(4001, "App key not in this cluster");
                    return;
                }
                self->socketID = "123." + std::to_string(self->peer_.nextSocket++);
                const json data = {{"socket_id", self->socketID}, {"activity_timeout", self->peer_.activityTimeout.load()}};
                self->queue(json{{"event", "pusher:connection_established"}, {"data", data.dump()}}.dump());
                self->read();
            });
        });
    }

    void read() {
        ws_.async_read(buffer_, [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            const std::string text = beast::buffers_to_string(self->buffer_.data());
            self->buffer_.consume(self->buffer_.size());
            self->handle(text);
            self->read();
        });
    }

    void handle(const std::string& text) {
        const json message = json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("event") || !message["event"].is_string()) return;
        const std::string event = message["event"];
        json data = message.contains("data") ? message["data"] : json();
        if (data.is_string()) data = json::parse(data.get<std::string>(), nullptr, false);
        if (event == "pusher:ping") {
            ++peer_.pings;
            if (peer_.answersPings) queue(json{{"event", "pusher:pong"}, {"data", "{}"}}.dump());
            return;
        }
        if (!data.is_object() || !data.contains("channel") || !data["channel"].is_string()) return;
        const std::string channel = data["channel"];
        if (event == "pusher:subscribe") {
            bool accepted = true;
            if (channel.rfind("private-", 0) == 0) {
                const std::string auth = data.contains("auth") && data["auth"].is_string() ? data["auth"].get<std::string>() : "";
                accepted = auth == RealtimePeer::authorization(peer_.key, peer_.secret, socketID, channel);
            }
            if (accepted) {
                ++peer_.subscriptions;
                channels_.insert(channel);
                queue(json{{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}, {"data", "{}"}}.dump());
            } else {
                ++peer_.refused;
                queue(json{{"event", "pusher:subscription_error"},
                           {"channel", channel},
                           {"data", json{{"type", "AuthError"}, {"error", "Invalid signature"}, {"status", 401}}.dump()}}
                          .dump());
            }
        } else if (event == "pusher:unsubscribe") {
            channels_.erase(channel);
        }
    }

    void queue(std::string text) {
        if (!open_) return;
        outbox_.push_back(std::move(text));
        if (outbox_.size() == 1) write();
    }
    void write() {
        ws_.text(true);
        ws_.async_write(net::buffer(outbox_.front()), [self = this->shared_from_this()](beast::error_code ec, std::size_t) {
            if (ec) return;
            self->outbox_.pop_front();
            if (!self->outbox_.empty()) self->write();
        });
    }

    websocket::stream<Layer> ws_;
    RealtimePeer::Impl& peer_;
    beast::flat_buffer buffer_;
    http::request<http::string_body> request_;
    std::deque<std::string> outbox_;
    std::set<std::string> channels_;
    std::string socketID;
    bool open_ = false, closing_ = false;
};

} // namespace

void RealtimePeer::Impl::accept(tcp::acceptor& acceptor, bool isSecure) {
    acceptor.async_accept([this, &acceptor, isSecure](beast::error_code ec, tcp::socket socket) {
        if (ec) return;
        ++connections;
        if (refusing) {
            beast::error_code ignored;
            socket.close(ignored);
        } else if (isSecure) {
            auto c = std::make_shared<ConnectionOf<true>>(std::move(socket), *this);
            {
                std::lock_guard lock(mutex);
                open.push_back(c);
            }
            c->start();
        } else {
            auto c = std::make_shared<ConnectionOf<false>>(std::move(socket), *this);
            {
                std::lock_guard lock(mutex);
                open.push_back(c);
            }
            c->start();
        }
        accept(acceptor, isSecure);
    });
}

RealtimePeer::RealtimePeer(std::string key, std::string secret, std::optional<TestCertificate> certificate)
    : key_(key), impl_(std::make_shared<Impl>()) {
    impl_->key = std::move(key);
    impl_->secret = std::move(secret);
    impl_->listen(impl_->plain);
    impl_->accept(impl_->plain, false);
    if (certificate) {
        impl_->tls.emplace(ssl::context::tls_server);
        impl_->tls->use_certificate_chain_file(certificate->certFile.string());
        impl_->tls->use_private_key_file(certificate->keyFile.string(), ssl::context::pem);
        impl_->listen(impl_->secure);
        impl_->accept(impl_->secure, true);
    }
    impl_->thread = std::thread([impl = impl_.get()] { impl->io.run(); });
}

RealtimePeer::~RealtimePeer() {
    impl_->io.stop();
    impl_->thread.join();
}

std::string RealtimePeer::plainHost() const {
    return "127.0.0.1:" + std::to_string(impl_->plain.local_endpoint().port());
}

std::string RealtimePeer::secureHost() const {
    if (!impl_->secure.is_open()) return {};
    return "127.0.0.1:" + std::to_string(impl_->secure.local_endpoint().port());
}

std::string RealtimePeer::authorization(const std::string& key, const std::string& secret, const std::string& socketID,
                                        const std::string& channel) {
    return key + ":" + hex(Crypto::hmacSHA256(secret, socketID + ":" + channel));
}

int RealtimePeer::trigger(const std::string& channel, const std::string& event, const json& data) {
    const std::string text = json{{"event", event}, {"channel", channel}, {"data", data.dump()}}.dump();
    int sent = 0;
    impl_->onIo([&] {
        for (const auto& c : impl_->live())
            if (c->subscribedTo(channel)) {
                c->send(text);
                ++sent;
            }
    });
    return sent;
}

void RealtimePeer::sendToAll(const std::string& text) {
    for (const auto& c : impl_->live()) c->send(text);
}

void RealtimePeer::closeAll(int code, const std::string& reason) {
    for (const auto& c : impl_->live()) c->close(code, reason);
}

void RealtimePeer::dropAll() {
    for (const auto& c : impl_->live()) c->drop();
}

void RealtimePeer::setRefusing(bool refusing) { impl_->refusing = refusing; }
void RealtimePeer::setAnswersPings(bool answers) { impl_->answersPings = answers; }
void RealtimePeer::setActivityTimeout(int seconds) { impl_->activityTimeout = seconds; }
int RealtimePeer::connections() const { return impl_->connections; }
int RealtimePeer::openConnections() const { return static_cast<int>(impl_->live().size()); }
int RealtimePeer::subscriptions() const { return impl_->subscriptions; }
int RealtimePeer::refusedSubscriptions() const { return impl_->refused; }
int RealtimePeer::pings() const { return impl_->pings; }

std::string RealtimePeer::lastTarget() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastTarget;
}

} // namespace testsupport
