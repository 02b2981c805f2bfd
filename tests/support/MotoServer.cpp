#include "tests/support/MotoServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>

#include <curl/curl.h>

#include "platform/foundation/Date.h"
#include "tests/support/ProgramStart.h"
#include "tests/support/ScratchHome.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

std::size_t collectBody(char* data, std::size_t size, std::size_t count, void* target) {
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

std::size_t collectHeader(char* data, std::size_t size, std::size_t count, void* target) {
    std::string line(data, size * count);
    auto colon = line.find(':');
    if (colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::string value = line.substr(colon + 1);
        value.erase(0, value.find_first_not_of(" \t"));
        value.erase(value.find_last_not_of(" \t\r\n") + 1);
        (*static_cast<std::map<std::string, std::string>*>(target))[name] = value;
    }
    return size * count;
}

bool isExecutable(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) && access(path.c_str(), X_OK) == 0;
}

// A port that was free a moment ago.
int freePort() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port = ntohs(address.sin_port);
    close(fd);
    return port;
}

std::string formEncode(const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string out;
    for (const auto& [name, value] : fields) {
        if (!out.empty()) out += '&';
        out += sigv4::encodeComponent(name) + '=' + sigv4::encodeComponent(value);
    }
    return out;
}

std::string elementText(const std::string& xml, const std::string& name) {
    const std::string open = "<" + name + ">", close = "</" + name + ">";
    auto start = xml.find(open);
    if (start == std::string::npos) return "";
    start += open.size();
    auto end = xml.find(close, start);
    return end == std::string::npos ? "" : xml.substr(start, end - start);
}

// moto routes the unsigned set-up calls by the service their credential scope names.
std::string setupAuthorization(const std::string& service) {
    return "AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20240101/us-east-1/" + service +
           "/aws4_request, SignedHeaders=host, Signature=0000";
}

} // namespace

HttpExchange sendHttp(const std::string& method, const std::string& url,
                      const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
    HttpExchange exchange;
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), &curl_easy_cleanup);
    curl_slist* list = nullptr;
    for (const auto& [name, value] : headers) list = curl_slist_append(list, (name + ": " + value).c_str());
    // No "Expect: 100-continue" pause before bodies.
    list = curl_slist_append(list, "Expect:");
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(list, &curl_slist_free_all);
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, list);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, collectBody);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &exchange.body);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERFUNCTION, collectHeader);
    curl_easy_setopt(curl.get(), CURLOPT_HEADERDATA, &exchange.headers);
    if (method == "HEAD") {
        curl_easy_setopt(curl.get(), CURLOPT_NOBODY, 1L);
    } else if (method != "GET" || !body.empty()) {
        curl_easy_setopt(curl.get(), CURLOPT_CUSTOMREQUEST, method.c_str());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
    }
    CURLcode result = curl_easy_perform(curl.get());
    if (result != CURLE_OK) {
        exchange.transportError = curl_easy_strerror(result);
        return exchange;
    }
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    exchange.status = static_cast<int>(status);
    return exchange;
}

std::string MotoServer::findExecutable() {
    if (const char* path = std::getenv("PATH")) {
        std::stringstream entries(path);
        std::string entry;
        while (std::getline(entries, entry, ':')) {
            if (!entry.empty() && isExecutable(fs::path(entry) / "moto_server")) return (fs::path(entry) / "moto_server").string();
        }
    }
    // The home the tests were started from: their own scratch home has no tools installed.
    if (auto home = testsupport::startingEnvironment().find("HOME"); home != testsupport::startingEnvironment().end()) {
        fs::path shim = fs::path(home->second) / ".pyenv" / "shims" / "moto_server";
        if (isExecutable(shim)) return shim.string();
    }
    return "";
}

MotoServer* MotoServer::shared(std::string& problem) {
    static std::unique_ptr<MotoServer> server;
    static std::string failure;
    static bool tried = false;
    if (!tried) {
        tried = true;
        const std::string executable = findExecutable();
        if (executable.empty()) {
            failure = "moto_server was not found on PATH nor in $HOME/.pyenv/shims; it comes with the machine "
                      "image (Python package moto with its server extra)";
        } else {
            std::unique_ptr<MotoServer> starting = launch(executable, failure);
            if (starting && starting->prepare(failure)) server = std::move(starting);
        }
    }
    problem = failure;
    return server.get();
}

std::unique_ptr<MotoServer> MotoServer::launch(const std::string& executable, std::string& problem,
                                               std::chrono::milliseconds hangAfter) {
    // The port is chosen free and then closed before the server binds it: a parallel test may
    // take it in between. That start ends at once saying so, and a new port is tried.
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::unique_ptr<MotoServer> server(new MotoServer());
        if (server->start(executable, problem, hangAfter)) return server;
        if (!server->portTaken_) break;
    }
    return nullptr;
}

bool MotoServer::start(const std::string& executable, std::string& problem, std::chrono::milliseconds hangAfter) {
    port_ = freePort();
    std::random_device random;
    logPath_ = (fs::temp_directory_path() / ("menolia-moto-" + std::to_string(getpid()) + "-" +
                                             std::to_string(random()) + ".log")).string();
    const std::string portText = std::to_string(port_);
    std::vector<char*> argv{const_cast<char*>(executable.c_str()), const_cast<char*>("-H"),
                            const_cast<char*>("127.0.0.1"), const_cast<char*>("-p"),
                            const_cast<char*>(portText.c_str()), nullptr};
    int log = open(logPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const pid_t parent = getpid();
    pid_t pid = fork();
    if (pid == 0) {
        // Only async-signal-safe calls until exec. The server goes when this test program does,
        // even when it crashes.
        prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (getppid() != parent) _exit(127);
        setpgid(0, 0);
        if (log >= 0) {
            dup2(log, STDOUT_FILENO);
            dup2(log, STDERR_FILENO);
        }
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0) dup2(null, STDIN_FILENO);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (log >= 0) close(log);
    if (pid < 0) {
        problem = "could not start moto_server (fork failed)";
        return false;
    }
    pid_ = pid;
    // It answers after 2-7 s of an idle machine, minutes of a loaded one: it is waited for while
    // it works. Its log says when it listens.
    const ProgramStartWait how{hangAfter, logPath_};
    const ProgramStart outcome =
        waitForProgramStart(pid_, [this] { return sendHttp("GET", baseURL() + "/", {}).status == 200; }, how);
    if (outcome == ProgramStart::Ready) return true;
    problem = "moto_server (" + executable + ") " + describeProgramStart(outcome, how) + ":\n" + logTail();
    if (outcome == ProgramStart::Ended) {
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
        portTaken_ = problem.find("Address already in use") != std::string::npos;
    }
    return false;
}

bool MotoServer::prepare(std::string& problem) {
    auto call = [&problem](const std::string& what, const std::string& method, const std::string& url,
                           std::vector<std::pair<std::string, std::string>> headers, const std::string& body) {
        HttpExchange reply = sendHttp(method, url, headers, body);
        if (reply.status != 200) {
            problem = "moto_server set-up step \"" + what + "\" failed: " +
                      (reply.status ? std::to_string(reply.status) + " " + reply.body : reply.transportError);
            return std::string();
        }
        return reply.body.empty() ? std::string(" ") : reply.body;
    };
    const std::string form = "application/x-www-form-urlencoded";
    if (call("create bucket", "PUT", baseURL() + "/" + bucket_, {{"Authorization", setupAuthorization("s3")}}, "")
            .empty())
        return false;

    const std::string role = "menolia-uploader";
    const std::string created =
        call("create role", "POST", baseURL() + "/",
             {{"Content-Type", form}, {"Authorization", setupAuthorization("iam")}},
             formEncode({{"Action", "CreateRole"},
                         {"Version", "2010-05-08"},
                         {"RoleName", role},
                         {"AssumeRolePolicyDocument",
                          R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow","Principal":{"AWS":"*"},)"
                          R"("Action":"sts:AssumeRole"}]})"}}));
    const std::string roleArn = elementText(created, "Arn");
    if (created.empty()) return false;
    if (roleArn.empty()) {
        problem = "moto_server set-up: no role Arn in " + created;
        return false;
    }
    if (call("put role policy", "POST", baseURL() + "/",
             {{"Content-Type", form}, {"Authorization", setupAuthorization("iam")}},
             formEncode({{"Action", "PutRolePolicy"},
                         {"Version", "2010-05-08"},
                         {"RoleName", role},
                         {"PolicyName", "objects"},
                         {"PolicyDocument", R"({"Version":"2012-10-17","Statement":[{"Effect":"Allow",)"
                                            R"("Action":["s3:PutObject","s3:GetObject","s3:GetObjectAcl","s3:DeleteObject"],"Resource":"arn:aws:s3:::)" +
                                                bucket_ + R"(/*"}]})"}}))
            .empty())
        return false;
    const std::string assumed =
        call("assume role", "POST", baseURL() + "/",
             {{"Content-Type", form}, {"Authorization", setupAuthorization("sts")}},
             formEncode({{"Action", "AssumeRole"},
                         {"Version", "2011-06-15"},
                         {"RoleArn", roleArn},
                         {"RoleSessionName", "menolia-tests"}}));
    if (assumed.empty()) return false;
    credentials_ = {elementText(assumed, "AccessKeyId"), elementText(assumed, "SecretAccessKey"),
                    elementText(assumed, "SessionToken")};
    if (credentials_.accessKey.empty() || credentials_.secretKey.empty() || credentials_.securityToken.empty()) {
        problem = "moto_server set-up: no credentials in " + assumed;
        return false;
    }
    // From here on every request's signature and token are checked (a form type gives 500).
    return !call("turn the checks on", "POST", baseURL() + "/moto-api/reset-auth", {{"Content-Type", "text/plain"}},
                 "0")
                .empty();
}

std::string MotoServer::logTail() const {
    std::ifstream in(logPath_);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text.size() > 2000 ? text.substr(text.size() - 2000) : text;
}

void MotoServer::stop() {
    if (pid_ > 0) {
        // Its end wakes the wait (a process handle); one that ignores the request for 5 s is killed.
        const int process = static_cast<int>(syscall(SYS_pidfd_open, pid_, 0));
        kill(pid_, SIGTERM);
        if (process >= 0) {
            pollfd ended{process, POLLIN, 0};
            int ready;
            do ready = poll(&ended, 1, 5000);
            while (ready < 0 && errno == EINTR);
            close(process);
            if (ready != 1) kill(pid_, SIGKILL);
        } else {
            kill(pid_, SIGKILL);
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    if (!logPath_.empty()) {
        std::error_code ec;
        fs::remove(logPath_, ec);
    }
}

MotoServer::~MotoServer() { stop(); }

HttpExchange MotoServer::signedGet(const std::string& key, bool acl) const {
    sigv4::Request request;
    request.host = host();
    request.path = "/" + bucket_ + "/" + key;
    if (acl) request.query = {{"acl", ""}};
    request.payloadHash = sigv4::hexSHA256("");
    const sigv4::HeaderList headers = sigv4::sign(request, credentials_, region_, foundation::Date::now());
    return sendHttp("GET", baseURL() + sigv4::encodePath(request.path) + (acl ? "?acl=" : ""), headers);
}

} // namespace testsupport
