#pragma once
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace httplib {
class Server;
}

namespace testsupport {

// A loopback HTTP server for the tests of the online services: it answers GET requests on
// 127.0.0.1 (a free port) from a table of fixed replies and logs every path it was asked for.
class LocalHttpServer {
public:
    struct Reply {
        int status = 200;
        std::string body;
        std::string contentType = "application/json";
        // The reply waits until release() (or the server stops): a request still running.
        bool held = false;
    };

    LocalHttpServer();
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    // "http://127.0.0.1:<port>/"
    std::string baseURL() const;
    int port() const { return port_; }

    // Answers `path` (beginning with "/") with the reply; unknown paths get 404.
    void serve(const std::string& path, Reply reply);
    void serve(const std::string& path, std::string body, int status = 200,
               std::string contentType = "application/json");
    // Lets held replies go.
    void release();

    std::vector<std::string> requestedPaths() const;
    std::size_t requestCount(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::condition_variable released_;
    bool releasing_ = false;
    std::map<std::string, Reply> replies_;
    std::vector<std::string> requested_;
};

} // namespace testsupport
