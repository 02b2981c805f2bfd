#pragma once
#include <cstdint>
#include <memory>

#include "online/AmazonTVMClient.h"
#include "online/StorageClient.h"
#include "platform/foundation/Error.h"

// The keeper of the storage credentials: validates and renews them through the token-vending
// service and hands out the storage client built from them. Renewals block the calling thread
// (at most two requests of up to 30 s): call it off the main loop.
class AmazonClientManager {
public:
    // Validates the credentials, then the shared storage client (or none). The caller gets its
    // own reference: a log-out that drops the shared one cannot pull it away.
    static std::shared_ptr<StorageClient> s3();
    // Makes sure usable credentials exist, renewing them when needed; the last exchange's
    // Response, or 200 "OK" when none was needed.
    static std::shared_ptr<Response> validateCredentials();
    // The shared token-vending client, made on first use.
    static std::shared_ptr<AmazonTVMClient> tvm();
    // Replaces the shared storage client by one built from the stored credentials.
    static void initClients();
    // Erases the four credential items and drops the shared storage client.
    static void wipeAllCredentials();
    // For an error whose user info "exception" holds a storage-service exception with a
    // credentials error code: wipeAllCredentials() and true; otherwise false.
    static bool wipeCredentialsOnAuthError(const foundation::Error& error);
    // The storage service refused the credentials themselves that `client` was built from
    // (InvalidAccessKeyId, InvalidToken, ExpiredToken, SignatureDoesNotMatch): while `client` is
    // still the shared one, wipeAllCredentials(), so that the next validation fetches new ones.
    // True when they were wiped. Never waits for a renewal (which replaces them anyway), so the
    // main loop may call it.
    static bool wipeRefusedCredentials(const foundation::Error& error, const std::shared_ptr<StorageClient>& client);
    // The code of the latest token request in the process; 200 at start.
    static std::int32_t lastResponseCode();

    // Tests: forgets the clients and the last code, as at start.
    static void resetForTesting();
};
