#pragma once
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestCertificate.h"

namespace httplib {
class Server;
}

namespace testsupport {

// A loopback token-vending service: "registerdevice" keeps uid -> key, "gettoken" checks the
// signature and the time-stamp and answers the test's credentials, encrypted as the service
// does. It runs on the server it is given (plain by default; an SSL server for https).
class TokenVendingStandIn {
public:
    struct Credentials {
        std::string accessKey = "AKTEST";
        std::string secretKey = "SKTEST";
        std::string securityToken = "STTEST";
        std::string expirationDate = "1700000000000"; // milliseconds since 1970
    };

    // Over a plain httplib::Server.
    TokenVendingStandIn();
    // Over HTTPS with that certificate.
    explicit TokenVendingStandIn(const TestCertificate& certificate);
    // Over `server` (an httplib::SSLServer for "https"); `scheme` names what it speaks.
    TokenVendingStandIn(std::unique_ptr<httplib::Server> server, std::string scheme);
    ~TokenVendingStandIn();
    TokenVendingStandIn(const TokenVendingStandIn&) = delete;
    TokenVendingStandIn& operator=(const TokenVendingStandIn&) = delete;

    // "<scheme>://127.0.0.1:<port>/"
    std::string baseURL() const;

    void setCredentials(Credentials credentials);
    // Hands out this set, valid for a day from now (a storage peer's STS credentials).
    void handOutForADay(const std::string& accessKey, const std::string& secretKey, const std::string& securityToken);
    // Credentials that run out `seconds` after the stand-in's clock.
    void setCredentialsExpiringIn(double seconds);
    // Encrypts this text in place of the credentials' form.
    void setPlaintext(std::optional<std::string> plaintext);
    // Answers this body to a sound token request, as it stands.
    void setRawTokenBody(std::optional<std::string> body);
    // Status of every registration (200 registers).
    void setRegisterStatus(int status);
    // The stand-in's clock is the device clock (foundation::Clock) moved by this many seconds.
    void setClockOffset(double seconds);
    double clockOffset() const;
    // Token replies wait this long first.
    void setTokenDelay(std::chrono::milliseconds delay);

    // The credentials' form of the peer: unquoted names, quoted values.
    static std::string plaintextFor(const Credentials& credentials);
    // Base64(IV || AES-128-CBC(plaintext)) under hexDecode(keyText).
    static std::string encryptReply(const std::string& plaintext, const std::string& keyText);

    // Requests by path ("/registerdevice", "/gettoken").
    std::size_t requestCount(const std::string& path) const;
    // uid -> key of the registered devices.
    std::map<std::string, std::string> devices() const;
    // The raw query of the latest request for `path`.
    std::string lastQuery(const std::string& path) const;

private:
    std::unique_ptr<httplib::Server> server_;
    std::string scheme_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    Credentials credentials_;
    std::optional<std::string> plaintext_;
    std::optional<std::string> rawBody_;
    int registerStatus_ = 200;
    double clockOffset_ = 0;
    std::chrono::milliseconds tokenDelay_{0};
    std::map<std::string, std::size_t> counts_;
    std::map<std::string, std::string> devices_;
    std::map<std::string, std::string> queries_;
};

} // namespace testsupport
