#pragma once
#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "online/SigV4Signer.h"

namespace testsupport {

// One plain HTTP exchange over libcurl, for talking to storage peers in tests.
struct HttpExchange {
    int status = 0;              // 0 when no reply came
    std::string body;
    std::map<std::string, std::string> headers; // names in lower case
    std::string transportError;  // libcurl's message when no reply came
};
HttpExchange sendHttp(const std::string& method, const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body = "");

// moto_server as a real object-storage peer with signature and token checks on. Started on first
// use, once per test program, from the main thread (it ends with the thread that started it);
// stopped by its process id at exit. Before the checks go on it has a bucket, an IAM role allowed
// to put and get its objects, and STS credentials of that role.
class MotoServer {
public:
    // The running server, or nullptr with the reason in `problem` (moto_server not found, or it
    // did not come up): tests fail with that reason, they never skip.
    static MotoServer* shared(std::string& problem);
    // moto_server from PATH, else from .pyenv/shims of the home the tests were started from (where
    // the machine image installs it, and which a test run's PATH may lack); "" when neither has it.
    static std::string findExecutable();
    // `executable` started as the server and answering GET /, without the set-up; nullptr with
    // the reason in `problem` when it ended first or used no processor time for `hangAfter`.
    // It is waited for as long as it works: a loaded machine starts it in minutes.
    static std::unique_ptr<MotoServer> launch(const std::string& executable, std::string& problem,
                                              std::chrono::milliseconds hangAfter = std::chrono::seconds(20));

    ~MotoServer();
    MotoServer(const MotoServer&) = delete;
    MotoServer& operator=(const MotoServer&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }
    std::string baseURL() const { return "http://" + host(); }
    const std::string& bucket() const { return bucket_; }
    const std::string& region() const { return region_; }
    // The STS set: an "ASIA..." key, its secret and its session token.
    const sigv4::Credentials& credentials() const { return credentials_; }
    // A GET of one object of the bucket, or of its access list, signed with those credentials.
    HttpExchange signedGet(const std::string& key, bool acl = false) const;

private:
    MotoServer() = default;
    bool start(const std::string& executable, std::string& problem, std::chrono::milliseconds hangAfter);
    bool prepare(std::string& problem);
    std::string logTail() const;
    void stop();

    pid_t pid_ = -1;
    int port_ = 0;
    bool portTaken_ = false; // it ended because another program held port_
    std::string logPath_;
    std::string bucket_ = "menolia-test-bucket";
    std::string region_ = "us-east-1";
    sigv4::Credentials credentials_;
};

} // namespace testsupport
