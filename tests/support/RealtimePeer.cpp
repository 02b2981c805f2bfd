/*
 * Runs a WebSocket server for tests on one background thread, which alone touches the sockets and
 * the list of open connections. A TCP connection enters at incoming, passes a first-byte check or
 * a TLS handshake, and is handed to libsoup, which calls upgraded once the WebSocket stands;
 * messages then go through received to handle. Calls from a test either read atomics or a locked
 * string, or hop to the thread through onPeer and block. The constructor returns once the ports
 * are bound, and the destructor ends the loop, after which the thread tears down its own objects
 * and is joined.
 */
#include "tests/support/RealtimePeer.h"

#include <atomic>
#include <cctype>
#include <functional>
#include <future>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include <libsoup/soup.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace testsupport {

using nlohmann::json;

namespace {

// Two lowercase digits per byte, high half first: 0xAF gives "af". The unsigned loop variable
// keeps c >> 4 within 0 to 15 for bytes above 0x7F, where a signed char would index before the
// table.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// One upgraded socket, allocated in upgraded and deleted in forget, with its own reference on ws.
// The socketID stays empty when the request's path did not carry the right key.
struct Connection {
    RealtimePeer::Impl& peer;
    SoupWebsocketConnection* ws;
    std::string socketID;
    std::set<std::string> channels;
};

} // namespace

// Everything of the server lives on a thread of its own, with its own GLib context; the test's
// calls run there and wait.
struct RealtimePeer::Impl {
    // Written by the constructor before the thread starts and only read afterwards, so they need
    // no lock.
    std::string key, secret;
    GMainContext* context = g_main_context_new();
    GMainLoop* loop = g_main_loop_new(context, FALSE);
    GCancellable* cancellable = g_cancellable_new();
    std::thread thread;

    // The peer's thread only.
    SoupServer* server = nullptr;
    GTlsCertificate* certificate = nullptr;
    GSocketService* plain = nullptr;
    GSocketService* secure = nullptr;
    // Owns its elements: forget is the one place that takes a connection out and deletes it.
    std::vector<Connection*> open;

    // Zero until listen has bound a port; a securePort still at zero is how secureHost knows there
    // is no TLS.
    std::atomic<int> plainPort{0}, securePort{0};
    // Guards lastTarget, which the peer's thread writes and a test's thread reads.
    mutable std::mutex mutex;
    std::string lastTarget;
    // These are atomic so that a test can read them without a hop to the thread. All but openCount
    // only ever rise.
    std::atomic<int> connections{0}, openCount{0}, subscriptions{0}, refused{0}, pings{0};
    std::atomic<bool> refusing{false}, answersPings{true};
    std::atomic<int> activityTimeout{120};
    std::atomic<int> nextSocket{1};

    ~Impl() {
        g_object_unref(cancellable);
        g_main_loop_unref(loop);
        g_main_context_unref(context);
    }

    // Runs on the peer's thread and waits for it.
    void onPeer(std::function<void()> work) {
        // Both lambdas work on this stack frame by reference, which holds because the frame stays
        // until the wait below ends.
        std::promise<void> done;
        std::function<void()> call = [&] {
            work();
            done.set_value();
        };
        // From another thread this queues the call for the loop; on the peer's own thread GLib
        // runs it at once, so the wait then finds the promise already set.
        g_main_context_invoke(
            context,
            [](gpointer data) -> gboolean {
                (*static_cast<std::function<void()>*>(data))();
                // Removing the source makes this a single run; a second one would reach into a
                // frame that has gone.
                return G_SOURCE_REMOVE;
            },
            &call);
        done.get_future().wait();
    }

    // Must run on the peer's thread after its context became the thread default, because the
    // listeners and libsoup attach their sources to that context. A throw may leave later fields
    // null, which stop allows for.
    void start(const std::optional<TestCertificate>& tls) {
        server = soup_server_new("server-header", "menolia-realtime-peer", nullptr);
        // Messages go as they are, uncompressed.
        soup_server_remove_websocket_extension(server, SOUP_TYPE_WEBSOCKET_EXTENSION_DEFLATE);
        // The null path sends upgrades for any path to upgraded, so a wrong key is answered there
        // over the WebSocket instead of by an HTTP error.
        soup_server_add_websocket_handler(server, nullptr, nullptr, nullptr, &Impl::upgraded, this, nullptr);
        plain = listen(plainPort);
        if (tls) {
            GError* error = nullptr;
            certificate = g_tls_certificate_new_from_files(tls->certFile.c_str(), tls->keyFile.c_str(), &error);
            if (!certificate) {
                const std::string what = error->message;
                g_error_free(error);
                throw std::runtime_error("realtime peer: " + what);
            }
            secure = listen(securePort);
        }
    }

    GSocketService* listen(std::atomic<int>& port) {
        GSocketService* service = g_socket_service_new();
        GInetAddress* loopback = g_inet_address_new_loopback(G_SOCKET_FAMILY_IPV4);
        // Port 0 lets the system pick a free port, so several peers can run side by side; the
        // chosen number is read back from the bound address.
        GSocketAddress* address = g_inet_socket_address_new(loopback, 0);
        GSocketAddress* bound = nullptr;
        GError* error = nullptr;
        const bool listening = g_socket_listener_add_address(G_SOCKET_LISTENER(service), address, G_SOCKET_TYPE_STREAM,
                                                             G_SOCKET_PROTOCOL_TCP, nullptr, &bound, &error);
        g_object_unref(address);
        g_object_unref(loopback);
        if (!listening) {
            const std::string what = error->message;
            g_error_free(error);
            g_object_unref(service);
            throw std::runtime_error("realtime peer: " + what);
        }
        port = g_inet_socket_address_get_port(G_INET_SOCKET_ADDRESS(bound));
        g_object_unref(bound);
        g_signal_connect(service, "incoming", G_CALLBACK(&Impl::incoming), this);
        g_socket_service_start(service);
        return service;
    }

    // Runs on the peer's thread, after the loop has ended or after start failed halfway, hence the
    // null checks. New connections are shut out before the open ones are dropped, and the server
    // goes last because those still used it.
    void stop() {
        // Comes first so that a handshake finishing during the last iterations below finds accept
        // returning early, without using the server released by then.
        g_cancellable_cancel(cancellable);
        for (GSocketService* service : {plain, secure}) {
            if (!service) continue;
            g_socket_service_stop(service);
            g_socket_listener_close(G_SOCKET_LISTENER(service));
            g_object_unref(service);
        }
        // Walks a copy, because forget erases from open.
        for (Connection* c : std::vector<Connection*>(open)) forget(c, true);
        if (server) g_object_unref(server);
        if (certificate) g_object_unref(certificate);
        // What was cancelled or closed above finishes.
        for (int i = 0; i < 1000 && g_main_context_iteration(context, FALSE); ++i) {
        }
    }

    // Counts before it looks at refusing, so refused connections show in connections() too. TRUE
    // tells GLib the connection is dealt with; whoever needs it past this call takes a reference.
    static gboolean incoming(GSocketService* service, GSocketConnection* connection, GObject*, gpointer data) {
        auto& peer = *static_cast<Impl*>(data);
        ++peer.connections;
        if (peer.refusing) {
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            return TRUE;
        }
        // Both listeners share this handler, and the service pointer tells which port was reached.
        if (service != peer.secure) {
            peer.acceptHTTP(connection);
            return TRUE;
        }
        GIOStream* tls = g_tls_server_connection_new(G_IO_STREAM(connection), peer.certificate, nullptr);
        if (!tls) {
            g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
            return TRUE;
        }
        // Asynchronous, so one slow client does not hold up the loop for the others. The reference
        // from creating tls is carried into the callback and dropped there.
        g_tls_connection_handshake_async(G_TLS_CONNECTION(tls), G_PRIORITY_DEFAULT, peer.cancellable,
                                         [](GObject* source, GAsyncResult* result, gpointer data) {
                                             auto* tls = G_IO_STREAM(source);
                                             GIOStream* base = nullptr;
                                             // The TLS stream has no addresses of its own, so
                                             // accept needs the TCP connection beneath it.
                                             // g_object_get hands out a new reference, which is
                                             // released below.
                                             g_object_get(tls, "base-io-stream", &base, nullptr);
                                             if (g_tls_connection_handshake_finish(G_TLS_CONNECTION(tls), result, nullptr))
                                                 static_cast<Impl*>(data)->accept(tls, G_SOCKET_CONNECTION(base));
                                             else
                                                 g_io_stream_close(tls, nullptr, nullptr);
                                             g_object_unref(base);
                                             g_object_unref(tls);
                                         },
                                         &peer);
        return TRUE;
    }

    // A plain connection is served once its first byte has come, if that can begin a request:
    // what is no HTTP (TLS spoken to this port) is refused at once, as an HTTP parser does,
    // instead of waiting for a header that never ends.
    struct Waiting {
        // Belongs to the source: the destroy callback given in acceptHTTP frees it once the source
        // is removed, so firstByte must not.
        Impl* peer;
        GSocketConnection* connection;
    };
    void acceptHTTP(GSocketConnection* connection) {
        GSource* readable = g_socket_create_source(g_socket_connection_get_socket(connection), G_IO_IN, cancellable);
        g_source_set_callback(readable, G_SOURCE_FUNC(&Impl::firstByte),
                              new Waiting{this, G_SOCKET_CONNECTION(g_object_ref(connection))}, [](gpointer data) {
                                  auto* waiting = static_cast<Waiting*>(data);
                                  g_object_unref(waiting->connection);
                                  delete waiting;
                              });
        g_source_attach(readable, context);
        // The context holds its own reference since the attach.
        g_source_unref(readable);
    }
    static gboolean firstByte(GSocket* socket, GIOCondition, gpointer data) {
        auto& waiting = *static_cast<Waiting*>(data);
        char first = 0;
        GInputVector vector = {&first, 1};
        // Peeking leaves the byte in the socket, so libsoup still reads the whole request. The G
        // of "GET /app/..." passes; a TLS record opens with byte 0x16, which is no capital letter,
        // and is closed, as is a client that hung up and yields 0 bytes.
        gint flags = G_SOCKET_MSG_PEEK;
        const gssize got = g_socket_receive_message(socket, nullptr, &vector, 1, nullptr, nullptr, &flags, nullptr, nullptr);
        if (got == 1 && std::isupper(static_cast<unsigned char>(first)))
            waiting.peer->accept(G_IO_STREAM(waiting.connection), waiting.connection);
        else
            g_io_stream_close(G_IO_STREAM(waiting.connection), nullptr, nullptr);
        return G_SOURCE_REMOVE;
    }

    // Serves HTTP on the stream (the TCP connection's, or TLS over it).
    void accept(GIOStream* stream, GSocketConnection* connection) {
        if (g_cancellable_is_cancelled(cancellable)) return;
        // Either address can be null when the client has already gone; libsoup needs both, so the
        // stream is closed then.
        GSocketAddress* local = g_socket_connection_get_local_address(connection, nullptr);
        GSocketAddress* remote = g_socket_connection_get_remote_address(connection, nullptr);
        if (local && remote) soup_server_accept_iostream(server, stream, local, remote, nullptr);
        else g_io_stream_close(stream, nullptr, nullptr);
        if (local) g_object_unref(local);
        if (remote) g_object_unref(remote);
    }

    static void upgraded(SoupServer*, SoupServerMessage* message, const char* path, SoupWebsocketConnection* ws,
                         gpointer data) {
        auto& peer = *static_cast<Impl*>(data);
        // The target is put together again from path and query, the question mark only when there
        // is a query. It is recorded before the key is checked, so a test can see the target of a
        // wrong key as well.
        GUri* uri = soup_server_message_get_uri(message);
        const std::string target = std::string(g_uri_get_path(uri)) +
                                   (g_uri_get_query(uri) ? std::string("?") + g_uri_get_query(uri) : "");
        {
            std::lock_guard lock(peer.mutex);
            peer.lastTarget = target;
        }
        // The extra reference keeps ws alive after this callback; forget gives it back.
        auto* c = new Connection{peer, SOUP_WEBSOCKET_CONNECTION(g_object_ref(ws)), {}, {}};
        soup_websocket_connection_set_max_incoming_payload_size(ws, 16 * 1024 * 1024);
        peer.open.push_back(c);
        ++peer.openCount;
        // Both handlers carry c as their data, which is what lets forget disconnect them together.
        g_signal_connect(ws, "message", G_CALLBACK(&Impl::received), c);
        g_signal_connect(ws, "closed", G_CALLBACK(+[](SoupWebsocketConnection*, gpointer data) {
                             auto* c = static_cast<Connection*>(data);
                             c->peer.forget(c, false);
                         }),
                         c);
        if (std::string(g_uri_get_path(uri)) != "/app/" + peer.key) {
            // An application this server does not know: an error, then a close that forbids
            // reconnecting unchanged.
            send(c, json{{"event", "pusher:error"}, {"data", {{"code", 4001}, {"message", "App key not in this cluster"}}}}.dump());
            close(c, 4001, "App key not in this cluster");
            return;
        }
        // Numbers are handed out in turn, "123.1" and then "123.2", so each accepted connection
        // signs its subscriptions for an ID of its own.
        c->socketID = "123." + std::to_string(peer.nextSocket++);
        // The data field is JSON text inside the JSON, hence the two dumps. The timeout is read
        // here, so setActivityTimeout reaches only connections made afterwards.
        const json established = {{"socket_id", c->socketID}, {"activity_timeout", peer.activityTimeout.load()}};
        send(c, json{{"event", "pusher:connection_established"}, {"data", established.dump()}}.dump());
    }

    // The connection is gone (or goes now, without a close frame).
    void forget(Connection* c, bool drop) {
        // Peer's thread only, and c is gone afterwards. The handlers are disconnected before the
        // stream is closed, since a "closed" signal would otherwise call forget again for the same
        // connection.
        std::erase(open, c);
        --openCount;
        g_signal_handlers_disconnect_by_data(c->ws, c);
        if (drop) g_io_stream_close(soup_websocket_connection_get_io_stream(c->ws), nullptr, nullptr);
        g_object_unref(c->ws);
        delete c;
    }

    // The state check matters because a connection stays in open while its close handshake runs,
    // and libsoup rejects a message then. The bytes are copied, so text may be a temporary.
    static void send(Connection* c, const std::string& text) {
        if (soup_websocket_connection_get_state(c->ws) != SOUP_WEBSOCKET_STATE_OPEN) return;
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        soup_websocket_connection_send_message(c->ws, SOUP_WEBSOCKET_DATA_TEXT, bytes);
        g_bytes_unref(bytes);
    }

    static void close(Connection* c, int code, const std::string& reason) {
        if (soup_websocket_connection_get_state(c->ws) != SOUP_WEBSOCKET_STATE_OPEN) return;
        // A close frame holds at most 123 bytes of reason.
        soup_websocket_connection_close(c->ws, static_cast<gushort>(code), reason.substr(0, 123).c_str());
    }

    static void received(SoupWebsocketConnection*, gint, GBytes* message, gpointer data) {
        auto* c = static_cast<Connection*>(data);
        gsize size = 0;
        // An empty message can come back as a null pointer, which std::string must not be given.
        const auto* bytes = static_cast<const char*>(g_bytes_get_data(message, &size));
        c->peer.handle(c, std::string(bytes ? bytes : "", size));
    }

    void handle(Connection* c, const std::string& text) {
        // With exceptions turned off, broken JSON gives a discarded value that is no object, so
        // the next line ignores it and the connection stays open.
        const json message = json::parse(text, nullptr, false);
        if (!message.is_object() || !message.contains("event") || !message["event"].is_string()) return;
        const std::string event = message["event"];
        json data = message.contains("data") ? message["data"] : json();
        // Clients may send data as an object or as text holding one: {"channel":"a"} and
        // "{\"channel\":\"a\"}" end up the same.
        if (data.is_string()) data = json::parse(data.get<std::string>(), nullptr, false);
        // Handled before the channel check, as a ping names none. It is counted even while answers
        // are switched off, so a test can see that the client did ask.
        if (event == "pusher:ping") {
            ++pings;
            if (answersPings) send(c, json{{"event", "pusher:pong"}, {"data", "{}"}}.dump());
            return;
        }
        if (!data.is_object() || !data.contains("channel") || !data["channel"].is_string()) return;
        const std::string channel = data["channel"];
        if (event == "pusher:subscribe") {
            bool accepted = true;
            if (channel.rfind("private-", 0) == 0) {
                // A missing or non-text auth becomes the empty string, which never equals a
                // signature, since that holds at least a colon. The socket ID is part of what is
                // signed, so a signature made for "123.1" is refused on "123.2".
                const std::string auth = data.contains("auth") && data["auth"].is_string() ? data["auth"].get<std::string>() : "";
                accepted = auth == RealtimePeer::authorization(key, secret, c->socketID, channel);
            }
            if (accepted) {
                // Counts accepted requests: subscribing twice to one channel adds 2 here, while
                // the set keeps one entry and trigger sends one message.
                ++subscriptions;
                c->channels.insert(channel);
                send(c, json{{"event", "pusher_internal:subscription_succeeded"}, {"channel", channel}, {"data", "{}"}}.dump());
            } else {
                // A refusal leaves the connection open, so the client can try again on it.
                ++refused;
                send(c, json{{"event", "pusher:subscription_error"},
                             {"channel", channel},
                             {"data", json{{"type", "AuthError"}, {"error", "Invalid signature"}, {"status", 401}}.dump()}}
                            .dump());
            }
        } else if (event == "pusher:unsubscribe") {
            // No reply is sent, a channel not subscribed to is ignored, and the subscriptions
            // count stays as it was.
            c->channels.erase(channel);
        }
    }
};

RealtimePeer::RealtimePeer(std::string key, std::string secret, std::optional<TestCertificate> certificate)
    : key_(key), impl_(std::make_shared<Impl>()) {
    impl_->key = std::move(key);
    impl_->secret = std::move(secret);
    std::promise<void> started;
    // The thread borrows started and certificate from the constructor's frame, which waits for the
    // promise; past that point it uses only impl.
    impl_->thread = std::thread([impl = impl_.get(), &started, &certificate] {
        g_main_context_push_thread_default(impl->context);
        try {
            impl->start(certificate);
            started.set_value();
        } catch (...) {
            // Cleans up on this thread before reporting, so the constructor has only the join left
            // to do.
            impl->stop();
            g_main_context_pop_thread_default(impl->context);
            started.set_exception(std::current_exception());
            return;
        }
        g_main_loop_run(impl->loop);
        impl->stop();
        g_main_context_pop_thread_default(impl->context);
    });
    try {
        // Blocks until the ports are known, and throws here what start threw there.
        started.get_future().get();
    } catch (...) {
        // A std::thread destroyed while still joinable ends the program, so it is joined before
        // the exception goes on.
        impl_->thread.join();
        throw;
    }
}

RealtimePeer::~RealtimePeer() {
    // The quit is queued and so runs inside the loop. Called directly, it could come before
    // g_main_loop_run, which would then run on without end.
    impl_->onPeer([impl = impl_.get()] { g_main_loop_quit(impl->loop); });
    impl_->thread.join();
}

std::string RealtimePeer::plainHost() const { return "127.0.0.1:" + std::to_string(impl_->plainPort.load()); }

std::string RealtimePeer::secureHost() const {
    if (!impl_->securePort) return {};
    return "127.0.0.1:" + std::to_string(impl_->securePort.load());
}

std::string RealtimePeer::authorization(const std::string& key, const std::string& secret, const std::string& socketID,
                                        const std::string& channel) {
    // Signed here over OpenSSL, not by the client's own code: the peer checks what the client sends.
    const std::string data = socketID + ":" + channel;
    // SHA-256 fills 32 of these bytes, so the signature after the colon is 64 hex digits long.
    unsigned char mac[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), secret.data(), static_cast<int>(secret.size()),
              reinterpret_cast<const unsigned char*>(data.data()), data.size(), mac, &length))
        throw std::runtime_error("HMAC-SHA256 failed");
    return key + ":" + hex(std::string(reinterpret_cast<const char*>(mac), length));
}

int RealtimePeer::trigger(const std::string& channel, const std::string& event, const json& data) {
    const std::string text = json{{"event", event}, {"channel", channel}, {"data", data.dump()}}.dump();
    int sent = 0;
    // Running on the peer's thread lets it read open and channels without a lock. Closing
    // connections are left out, so the answer counts only those the text was queued for.
    impl_->onPeer([&] {
        for (Connection* c : impl_->open)
            if (c->channels.count(channel) && soup_websocket_connection_get_state(c->ws) == SOUP_WEBSOCKET_STATE_OPEN) {
                Impl::send(c, text);
                ++sent;
            }
    });
    return sent;
}

void RealtimePeer::sendToAll(const std::string& text) {
    impl_->onPeer([&] {
        for (Connection* c : impl_->open) Impl::send(c, text);
    });
}

void RealtimePeer::closeAll(int code, const std::string& reason) {
    // Only starts the close handshake; a connection leaves open later, when its "closed" signal
    // arrives, so openConnections() may not have dropped yet on return.
    impl_->onPeer([&] {
        for (Connection* c : impl_->open) Impl::close(c, code, reason);
    });
}

void RealtimePeer::dropAll() {
    // Unlike closeAll, the connections are out of the list when this returns.
    impl_->onPeer([&] {
        for (Connection* c : std::vector<Connection*>(impl_->open)) impl_->forget(c, true);
    });
}

// Affects connections that arrive from now on; open ones stay.
void RealtimePeer::setRefusing(bool refusing) { impl_->refusing = refusing; }
void RealtimePeer::setAnswersPings(bool answers) { impl_->answersPings = answers; }
void RealtimePeer::setActivityTimeout(int seconds) { impl_->activityTimeout = seconds; }
int RealtimePeer::connections() const { return impl_->connections; }
int RealtimePeer::openConnections() const { return impl_->openCount; }
int RealtimePeer::subscriptions() const { return impl_->subscriptions; }
int RealtimePeer::refusedSubscriptions() const { return impl_->refused; }
int RealtimePeer::pings() const { return impl_->pings; }

int RealtimePeer::subscribers(const std::string& channel) const {
    // Looks at the channels held now, where subscriptions() is a running total: subscribe,
    // unsubscribe and subscribe again gives 1 here and 2 there.
    int count = 0;
    impl_->onPeer([&] {
        for (Connection* c : impl_->open) count += c->channels.count(channel) ? 1 : 0;
    });
    return count;
}

std::string RealtimePeer::lastTarget() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->lastTarget;
}

} // namespace testsupport
