/*
 * Hands out a storage client built from the key chain's credentials and renews those when they
 * have expired. s3() runs validateCredentials(), which registers and fetches a token through
 * tvm(), then has initClients() put a new client in place. The wipe functions drop the credentials
 * and the client together. Where both locks are held, classLock is taken before clientsMutex; the
 * reverse order could deadlock.
 */
#include "online/AmazonClientManager.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <set>

#include "online/AmazonKeyChainWrapper.h"
#include "online/MNWebService.h"
#include "platform/foundation/Mutex.h"

namespace {

// Serialises validation and wiping of the stored credentials: concurrent uploads renew only once.
foundation::Mutex classLock;
// Guards the two shared pointers only, briefly.
foundation::Mutex clientsMutex;
std::shared_ptr<StorageClient> storageClient GUARDED_BY(clientsMutex);
std::shared_ptr<AmazonTVMClient> tvmClient GUARDED_BY(clientsMutex);
// Atomic because lastResponseCode() reads it without taking either lock.
std::atomic<std::int32_t> responseCode{200};

// Returns a copy of the pointer, so a caller's client stays alive when another thread wipes or
// replaces the shared one.
std::shared_ptr<StorageClient> currentClient() {
    foundation::MutexLock lock(clientsMutex);
    return storageClient;
}

void wipeCredentialsAndClient() REQUIRES(classLock) {
    AmazonKeyChainWrapper::wipeCredentialsFromKeyChain();
    foundation::MutexLock clients(clientsMutex);
    storageClient.reset();
}

// The storage service's error code of the exception an error carries; empty when none.
std::string exceptionCode(const foundation::Error& error) {
    const nlohmann::json& exception = error.userInfo["exception"];
    if (!exception.is_object()) return {};
    const auto code = exception.find("errorCode");
    return code != exception.end() && code->is_string() ? code->get<std::string>() : std::string();
}

} // namespace

std::shared_ptr<StorageClient> AmazonClientManager::s3() {
    // The response is not looked at here: after a failed renewal the caller gets the client that
    // was there before, or null if there was none.
    validateCredentials();
    return currentClient();
}

std::shared_ptr<Response> AmazonClientManager::validateCredentials() {
    auto result = std::make_shared<Response>(200, "OK");
    // Checked first without the lock, so that calls with valid credentials need not wait. If two
    // uploads both find them expired, the first renews; the second then sees fresh ones under the
    // lock and returns the initial 200 without a request.
    if (AmazonKeyChainWrapper::areCredentialsExpired()) {
        foundation::MutexLock lock(classLock);
        // Another thread may have renewed them while this one waited.
        if (AmazonKeyChainWrapper::areCredentialsExpired()) {
            result = tvm()->anonymousRegister();
            if (result->wasSuccessful()) {
                result = tvm()->getToken();
                // Only the token request sets the shared code; a failed registration shows in the
                // returned response alone.
                responseCode = result->code();
                if (result->wasSuccessful()) initClients();
            }
        }
    } else if (!currentClient()) {
        // The credentials are still valid but no client exists yet, so one is built without any
        // request.
        foundation::MutexLock lock(classLock);
        if (!currentClient()) initClients();
    }
    return result;
}

std::shared_ptr<AmazonTVMClient> AmazonClientManager::tvm() {
    foundation::MutexLock lock(clientsMutex);
    if (!tvmClient) {
        auto configuration = MNWebService::sharedService().configuration();
        if (!configuration) configuration = MNServiceConfiguration::productionConfiguration();
        std::string address = configuration->tvmHost();
        std::transform(address.begin(), address.end(), address.begin(), [](unsigned char c) { return std::tolower(c); });
        // Plain http only where the key cannot leave the machine; any other host gets https.
        const bool plainLoopback = address.rfind("http://", 0) == 0 &&
                                   AmazonTVMClient::isLoopbackHost(AmazonTVMClient::getEndpointDomain(address));
        // Kept for later calls, so a configuration changed afterwards is not picked up until
        // resetForTesting() drops this client.
        tvmClient = std::make_shared<AmazonTVMClient>(address, !plainLoopback);
    }
    return tvmClient;
}

void AmazonClientManager::initClients() {
    // Built before the lock is taken, so that clientsMutex is not held during the key chain read.
    auto client = std::make_shared<StorageClient>(AmazonKeyChainWrapper::getCredentialsFromKeyChain());
    foundation::MutexLock lock(clientsMutex);
    storageClient = std::move(client);
}

void AmazonClientManager::wipeAllCredentials() {
    foundation::MutexLock lock(classLock);
    wipeCredentialsAndClient();
}

bool AmazonClientManager::wipeCredentialsOnAuthError(const foundation::Error& error) {
    static const std::set<std::string> codes = {
        "IncompleteSignature", "InternalFailure", "InvalidClientTokenId", "OptInRequired", "RequestExpired",
        "ServiceUnavailable", "AccessDenied", "BadDigest", "CredentialsNotSupported", "ExpiredToken",
        "InternalError", "InvalidAccessKeyId", "InvalidPolicyDocument", "InvalidToken", "NotSignedUp",
        "RequestTimeTooSkewed", "SignatureDoesNotMatch", "TokenRefreshRequired", "AccessFailure", "AuthFailure",
        "AuthMissingFailure", "AWS.SimpleQueueService.InternalError", "InvalidSecurity", "InvalidSecurityToken",
        "MissingClientTokenId", "MissingCredentials", "NotAuthorizedToUseVersion", "X509ParseError"};
    if (!codes.count(exceptionCode(error))) return false;
    // Waits for a renewal in progress and wipes whatever is stored then, unlike
    // wipeRefusedCredentials(), which gives way to a renewal.
    wipeAllCredentials();
    return true;
}

// `client` is the one the failed request used. If it failed with "ExpiredToken" but another client
// has since taken its place, the pointers differ and the new credentials stay.
bool AmazonClientManager::wipeRefusedCredentials(const foundation::Error& error,
                                                 const std::shared_ptr<StorageClient>& client) {
    static const std::set<std::string> codes = {"InvalidAccessKeyId", "InvalidToken", "ExpiredToken",
                                                "SignatureDoesNotMatch"};
    if (!client || !codes.count(exceptionCode(error))) return false;
    // A renewal holds the lock: it is replacing them already.
    if (!classLock.try_lock()) return false;
    // Takes over the lock that try_lock() already got, so that each return below releases it.
    foundation::MutexLock lock(classLock, std::adopt_lock);
    // Renewed since the put began: the new ones were never refused.
    if (currentClient() != client) return false;
    wipeCredentialsAndClient();
    return true;
}

std::int32_t AmazonClientManager::lastResponseCode() { return responseCode; }

void AmazonClientManager::resetForTesting() {
    foundation::MutexLock lock(classLock);
    foundation::MutexLock clients(clientsMutex);
    storageClient.reset();
    tvmClient.reset();
    responseCode = 200;
}
