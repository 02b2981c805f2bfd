#pragma once
#include <cstdint>
#include <memory>
#include <string>

// The outcome of one token-vending exchange; 200 is success.
class Response {
public:
    Response() = default;
    Response(std::int32_t code, std::string message) : code_(code), message_(std::move(message)) {}
    virtual ~Response() = default;

    std::int32_t code() const { return code_; }
    void setCode(std::int32_t code) { code_ = code; }
    const std::string& message() const { return message_; }
    void setMessage(std::string message) { message_ = std::move(message); }
    bool wasSuccessful() const { return code_ == 200; }

private:
    std::int32_t code_ = 0;
    std::string message_;
};

class GetTokenResponse : public Response {
public:
    GetTokenResponse(std::string accessKey, std::string secretKey, std::string securityToken,
                     std::string expirationDate)
        : Response(200, {}), accessKey_(std::move(accessKey)), secretKey_(std::move(secretKey)),
          securityToken_(std::move(securityToken)), expirationDate_(std::move(expirationDate)) {}

    const std::string& accessKey() const { return accessKey_; }
    const std::string& secretKey() const { return secretKey_; }
    const std::string& securityToken() const { return securityToken_; }
    // Milliseconds since 1970, in decimal digits.
    const std::string& expirationDate() const { return expirationDate_; }

private:
    std::string accessKey_, secretKey_, securityToken_, expirationDate_;
};

// Turns a reply into a Response: its status as the code, its body as the message.
class ResponseHandler {
public:
    virtual ~ResponseHandler() = default;
    virtual std::shared_ptr<Response> handleResponse(std::int32_t status, const std::string& body);
};

// A token reply: on 200, the credentials decrypted with the device key.
class GetTokenResponseHandler : public ResponseHandler {
public:
    explicit GetTokenResponseHandler(std::string key) : key_(std::move(key)) {}
    // A 200 reply that does not decrypt, or that lacks one of the four values or a whole
    // number of milliseconds, is a failure (500): nothing half-usable may be stored from it.
    std::shared_ptr<Response> handleResponse(std::int32_t status, const std::string& body) override;

private:
    std::string key_;
};
