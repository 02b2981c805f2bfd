// The HTTPS mode needs the library's TLS part; this is its only user in the tests.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include "tests/support/LocalHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <iterator>
#include <stdexcept>

namespace testsupport {

namespace {
bool sameIgnoringCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}
} // namespace

int serveOnLoopback(httplib::Server& server, std::thread& thread) {
    errno = 0;
    const int port = server.bind_to_any_port("127.0.0.1");
    if (port <= 0)
        throw std::runtime_error(std::string("could not listen on 127.0.0.1: ") +
                                 (errno ? std::strerror(errno) : "no port"));
    // The thread marks the server running as it begins; until then a stop() would not reach it.
    // The wait ends with the thread too, should it stop at once.
    auto ended = std::make_shared<std::atomic<bool>>(false);
    thread = std::thread([&server, ended] {
        server.listen_after_bind();
        *ended = true;
    });
    while (!server.is_running() && !*ended) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!server.is_running()) {
        thread.join();
        throw std::runtime_error("the server on 127.0.0.1:" + std::to_string(port) + " stopped as it began");
    }
    return port;
}

void answerWholeBodies(httplib::Server& server, std::function<void(const httplib::Request&, httplib::Response&)> handler) {
    auto reading = [handler = std::move(handler)](const httplib::Request& request, httplib::Response& response,
                                                  const httplib::ContentReader& read) {
        httplib::Request whole = request;
        bool complete = true;
        if (request.is_multipart_form_data()) {
            std::string name;
            complete = read(
                [&](const httplib::MultipartFormData& part) {
                    name = part.name;
                    whole.files.emplace(name, part);
                    return true;
                },
                [&](const char* data, std::size_t length) {
                    // The part begun last is the one whose content this is.
                    auto range = whole.files.equal_range(name);
                    if (range.first == range.second) return false;
                    std::prev(range.second)->second.content.append(data, length);
                    return true;
                });
        } else {
            complete = read([&](const char* data, std::size_t length) {
                whole.body.append(data, length);
                return true;
            });
            if (request.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) == 0)
                httplib::detail::parse_query_text(whole.body, whole.params);
        }
        if (!complete) {
            response.status = 400;
            return;
        }
        handler(whole, response);
    };
    server.Post(".*", reading);
    server.Put(".*", reading);
}

std::string LocalHttpServer::Request::header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (sameIgnoringCase(key, name)) return value;
    return {};
}

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) { start(); }

LocalHttpServer::LocalHttpServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certFile.c_str(), certificate.keyFile.c_str())),
      https_(true) {
    start();
}

void LocalHttpServer::start() {
    auto handler = [this](const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        bool found = false;
        {
            std::unique_lock lock(mutex_);
            Request logged;
            logged.method = request.method;
            logged.path = request.path;
            auto question = request.target.find('?');
            if (question != std::string::npos) logged.query = request.target.substr(question + 1);
            for (const auto& [name, value] : request.headers) logged.headers.emplace_back(name, value);
            logged.body = request.body;
            for (const auto& [name, part] : request.files)
                logged.parts.push_back({part.name, part.filename, part.content_type, part.content});
            log_.push_back(std::move(logged));
            arrived_.notify_all();
            auto it = replies_.find(request.path);
            if (it != replies_.end()) {
                reply = it->second;
                found = true;
            } else {
                for (const auto& [path, responder] : responders_) {
                    const bool prefix = !path.empty() && path.back() == '*';
                    if (prefix ? request.path.rfind(path.substr(0, path.size() - 1), 0) == 0 : request.path == path) {
                        reply = responder(log_.back());
                        found = true;
                        break;
                    }
                }
            }
            if (found && reply.held)
                released_.wait_for(lock, std::chrono::seconds(20), [this] { return releasing_; });
        }
        if (!found) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
        if (reply.delaySeconds > 0)
            std::this_thread::sleep_for(std::chrono::duration<double>(reply.delaySeconds));
        response.status = reply.status;
        for (const auto& [name, value] : reply.headers) response.headers.emplace(name, value);
        if (reply.streamedLength > 0) {
            auto left = std::make_shared<std::uint64_t>(reply.streamedLength);
            response.set_chunked_content_provider(reply.contentType, [this, left](std::size_t, httplib::DataSink& sink) {
                static const std::string block(64 * 1024, 'z');
                if (*left == 0) {
                    sink.done();
                    return true;
                }
                const std::size_t size = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), *left));
                streamed_ += size; // counted first: a reader that has the bytes sees them counted
                if (!sink.write(block.data(), size)) return false; // the client went away
                *left -= size;
                return true;
            });
            return;
        }
        if (reply.trickleBytesPerSecond > 0) {
            auto body = std::make_shared<std::string>(reply.body);
            auto sent = std::make_shared<std::size_t>(0);
            const std::size_t piece = static_cast<std::size_t>(std::max<std::uint64_t>(1, reply.trickleBytesPerSecond / 10));
            response.set_chunked_content_provider(reply.contentType, [this, body, sent, piece](std::size_t, httplib::DataSink& sink) {
                if (stopping_) return false;
                if (*sent >= body->size()) {
                    sink.done();
                    return true;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                const std::size_t size = std::min(piece, body->size() - *sent);
                if (!sink.write(body->data() + *sent, size)) return false; // the client went away
                *sent += size;
                return true;
            });
            return;
        }
        if (reply.cutShortAfter) {
            auto body = std::make_shared<std::string>(reply.body);
            const std::size_t sent = std::min(*reply.cutShortAfter, body->size());
            response.set_content_provider(body->size(), reply.contentType,
                                          [body, sent](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                                              if (offset < sent) sink.write(body->data() + offset, sent - offset);
                                              return false; // the connection closes here
                                          });
            return;
        }
        response.set_content(reply.body, reply.contentType.c_str());
    };
    server_->Get(".*", handler);
    answerWholeBodies(*server_, handler);
    server_->Delete(".*", handler);
    server_->Patch(".*", handler);
    server_->Options(".*", handler);
    // One request per connection, so that stopping does not wait out a kept-alive client.
    server_->set_keep_alive_max_count(1);
    port_ = serveOnLoopback(*server_, thread_);
}

LocalHttpServer::~LocalHttpServer() {
    stopping_ = true;
    release();
    server_->stop();
    thread_.join();
}

std::string LocalHttpServer::baseURL() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_) + "/";
}

void LocalHttpServer::serve(const std::string& path, Reply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
}

void LocalHttpServer::serve(const std::string& path, std::string body, int status, std::string contentType) {
    Reply reply;
    reply.status = status;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    serve(path, std::move(reply));
}

void LocalHttpServer::respond(const std::string& path, std::function<Reply(const Request&)> responder) {
    std::lock_guard lock(mutex_);
    responders_[path] = std::move(responder);
}

void LocalHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        releasing_ = true;
    }
    released_.notify_all();
}

void LocalHttpServer::hold() {
    std::lock_guard lock(mutex_);
    releasing_ = false;
}

std::vector<std::string> LocalHttpServer::requestedPaths() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> paths;
    for (const auto& request : log_) paths.push_back(request.path);
    return paths;
}

bool LocalHttpServer::waitForRequests(const std::string& path, std::size_t count, std::chrono::milliseconds limit) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, limit, [&] {
        return static_cast<std::size_t>(std::count_if(log_.begin(), log_.end(), [&](const Request& r) { return r.path == path; })) >= count;
    });
}

std::size_t LocalHttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(
        std::count_if(log_.begin(), log_.end(), [&](const Request& r) { return r.path == path; }));
}

std::vector<LocalHttpServer::Request> LocalHttpServer::requests() const {
    std::lock_guard lock(mutex_);
    return log_;
}

std::optional<LocalHttpServer::Request> LocalHttpServer::lastRequest(const std::string& path) const {
    std::lock_guard lock(mutex_);
    for (auto it = log_.rbegin(); it != log_.rend(); ++it)
        if (it->path == path) return *it;
    return std::nullopt;
}

std::string LocalHttpServer::cookieHeader(const std::string& path) const {
    auto request = lastRequest(path);
    return request ? request->header("Cookie") : std::string();
}

} // namespace testsupport
