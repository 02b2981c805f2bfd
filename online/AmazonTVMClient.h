#pragma once
#include <memory>
#include <string>

#include "online/AmazonTVMRequest.h"
#include "online/AmazonTVMResponse.h"

// The client of the token-vending service: registers the device and fetches credentials.
// Requests are synchronous on the calling thread, a worker (never the main loop, which hands
// nothing over); the end of the program cancels them like every other request. Nothing of an
// exchange is logged: the registration carries the device key.
class AmazonTVMClient {
public:
    // `endpoint` may carry a scheme and a closing "/"; only the host (and port) is kept.
    AmazonTVMClient(const std::string& endpoint, bool useSSL);

    const std::string& endpoint() const { return endpoint_; }
    void setEndpoint(std::string endpoint) { endpoint_ = std::move(endpoint); }
    bool useSSL() const { return useSSL_; }
    void setUseSSL(bool useSSL) { useSSL_ = useSSL; }

    // 200 "OK" without a request when the device has an identity; else registers a new pair and
    // stores it on 200.
    std::shared_ptr<Response> anonymousRegister();
    // Fetches credentials and stores all four on success.
    std::shared_ptr<Response> getToken();
    // One GET of the request's address (30 s, sent once): the handler's answer for any reply,
    // 500 without one. Plain http goes only to a loopback host; elsewhere nothing is sent (500).
    std::shared_ptr<Response> processRequest(const Request& request, ResponseHandler& handler);

    // The lower-cased address without "http://" or "https://" and without a closing "/".
    static std::string getEndpointDomain(const std::string& address);
    // True for localhost, 127.x.x.x and [::1], with or without a port.
    static bool isLoopbackHost(const std::string& hostAndPort);

private:
    std::string endpoint_;
    bool useSSL_;
};
