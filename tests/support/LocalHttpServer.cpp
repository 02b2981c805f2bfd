#include "tests/support/LocalHttpServer.h"

#include <httplib.h>

#include <chrono>

namespace testsupport {

LocalHttpServer::LocalHttpServer() : server_(std::make_unique<httplib::Server>()) {
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
        Reply reply;
        bool found = false;
        {
            std::unique_lock lock(mutex_);
            requested_.push_back(request.path);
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

} // namespace testsupport
