#pragma once
#include <string>

// One request to the token-vending service.
class Request {
public:
    virtual ~Request() = default;
    // The request's address; the base builds none.
    virtual std::string buildRequestUrl() const { return {}; }
};

class RegisterDeviceRequest : public Request {
public:
    RegisterDeviceRequest(std::string endpoint, std::string uid, std::string key, bool useSSL)
        : endpoint_(std::move(endpoint)), uid_(std::move(uid)), key_(std::move(key)), useSSL_(useSSL) {}
    // "registerdevice?uid=..&key=..": both values are hexadecimal digits and need no escaping.
    std::string buildRequestUrl() const override;

    const std::string& endpoint() const { return endpoint_; }
    const std::string& uid() const { return uid_; }
    const std::string& key() const { return key_; }
    bool useSSL() const { return useSSL_; }

private:
    std::string endpoint_, uid_, key_;
    bool useSSL_;
};

class GetTokenRequest : public Request {
public:
    GetTokenRequest(std::string endpoint, std::string uid, std::string key, bool useSSL)
        : endpoint_(std::move(endpoint)), uid_(std::move(uid)), key_(std::move(key)), useSSL_(useSSL) {}
    // "gettoken?uid=..&timestamp=..&signature=..", time-stamped now on the corrected clock.
    std::string buildRequestUrl() const override;

    // The UTC time-stamp of the device time minus the storage clock skew.
    static std::string timestamp();
    // Base64 of HMAC-SHA256 over the time-stamp, keyed with the key text's own bytes.
    static std::string signature(const std::string& timestamp, const std::string& key);
    // Every byte but letters, digits, "-", ".", "_" and "~" as "%XX".
    static std::string percentEncode(const std::string& text);

    const std::string& endpoint() const { return endpoint_; }
    const std::string& uid() const { return uid_; }
    const std::string& key() const { return key_; }
    bool useSSL() const { return useSSL_; }

private:
    std::string endpoint_, uid_, key_;
    bool useSSL_;
};
