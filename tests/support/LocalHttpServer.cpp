#include "tests/support/LocalHttpServer.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>

namespace testsupport {

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        bool found = false;
        {
            std::unique_lock lock(mutex_);
            requested_.push_back(request.path);
            cookies_[request.path] = request.get_header_value("Cookie");
            auto it = replies_.find(request.path);
            if (it != replies_.end()) {
                reply = it->second;
                found = true;
            }
            if (found && reply.held)
                released_.wait_for(lock, std::chrono::seconds(20), [this] { return releasing_; });
        }
        if (!found) {
            response.status = 404;
            response.set_content("not found", "text/plain");
            return;
        }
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
        response.set_content(reply.body, reply.contentType.c_str());
    });
    // One request per connection, so that stopping does not wait out a kept-alive client.
    server_->set_keep_alive_max_count(1);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LocalHttpServer::~LocalHttpServer() {
    release();
    server_->stop();
    thread_.join();
}

std::string LocalHttpServer::baseURL() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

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

void LocalHttpServer::release() {
    {
        std::lock_guard lock(mutex_);
        releasing_ = true;
    }
    released_.notify_all();
}

std::vector<std::string> LocalHttpServer::requestedPaths() const {
    std::lock_guard lock(mutex_);
    return requested_;
}

std::size_t LocalHttpServer::requestCount(const std::string& path) const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& p : requested_) count += p == path;
    return count;
}

std::string LocalHttpServer::cookieHeader(const std::string& path) const {
    std::lock_guard lock(mutex_);
    auto it = cookies_.find(path);
    return it == cookies_.end() ? std::string() : it->second;
}

} // namespace testsupport
