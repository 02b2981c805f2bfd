#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "tests/support/TestCertificate.h"

namespace testsupport {

// A small server of the realtime channel protocol (Pusher protocol 7) on 127.0.0.1: plain
// WebSocket on one port and, given a test certificate, TLS on another. It answers
// "/app/<key>" with "pusher:connection_established", checks each private subscription's
// signature (hex HMAC-SHA256 of "socket_id:channel_name" under the secret), answers pings,
// and lets a test trigger events, close, drop or refuse connections. Thread-safe.
class RealtimePeer {
public:
    RealtimePeer(std::string key, std::string secret, std::optional<TestCertificate> certificate = std::nullopt);
    ~RealtimePeer();
    RealtimePeer(const RealtimePeer&) = delete;
    RealtimePeer& operator=(const RealtimePeer&) = delete;

    // "127.0.0.1:<port>"; secureHost() is empty without a certificate.
    std::string plainHost() const;
    std::string secureHost() const;
    const std::string& key() const { return key_; }

    // What an authorisation endpoint answers for the subscription: "<key>:<hex signature>".
    static std::string authorization(const std::string& key, const std::string& secret, const std::string& socketID,
                                     const std::string& channel);

    // Sends the event to every connection subscribed to the channel; its data goes as JSON
    // text. Answers how many connections it went to.
    int trigger(const std::string& channel, const std::string& event, const nlohmann::json& data);
    // Sends the text as it stands to every open connection.
    void sendToAll(const std::string& text);
    // Closes every open connection with that close frame.
    void closeAll(int code, const std::string& reason = "");
    // Ends every open connection without a close frame.
    void dropAll();
    // While set, each new connection is closed before its upgrade.
    void setRefusing(bool refusing);
    void setAnswersPings(bool answers);
    void setActivityTimeout(int seconds);

    // TCP connections accepted (refused ones too), accepted subscriptions, refused ones, pings.
    int connections() const;
    int openConnections() const;
    int subscriptions() const;
    int refusedSubscriptions() const;
    int pings() const;
    // Open connections subscribed to the channel now (an unsubscription takes one away).
    int subscribers(const std::string& channel) const;
    // The request target of the last upgrade ("/app/<key>?protocol=7&...").
    std::string lastTarget() const;

    struct Impl;

private:
    std::string key_;
    std::shared_ptr<Impl> impl_;
};

} // namespace testsupport
