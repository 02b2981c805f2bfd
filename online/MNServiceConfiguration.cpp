/*
 * Builds the sets of server addresses the online features use and decides which replacements from
 * the deployment's file may enter them. The four preset functions each return a new object. Only
 * the production one goes on to merge the remote community address and then services.json, and
 * each value from that file must pass a form check before its setter runs. The checks judge form
 * alone and contact no server. Screens obtain a configuration through installedOrProduction(),
 * which prefers the one held by MNWebService.
 */
#include "online/MNServiceConfiguration.h"

#include <curl/curl.h>

#include <cctype>

#include <nlohmann/json.hpp>

#include "online/MNWebService.h"
#include "platform/analytics/Analytics.h"
#include "platform/foundation/Folders.h"


// Placeholder addresses under the reserved ".invalid" name: they never resolve, so nothing
// reaches an outside host until a deployment puts its own servers here.
namespace {

constexpr const char* kDevelopmentPusherKey = "0000000000000000000d";
constexpr const char* kStorageRegion = "us-east-1";
constexpr const char* kWebSocialBaseURLKey = "web_social_base_url";

std::string withClosingSlash(std::string address) {
    if (address.empty() || address.back() != '/') address += '/';
    return address;
}

// Accepts 1 to 32 lower-case letters, digits and hyphens: "us-east-1" passes, "US-East-1" does
// not.
bool isRegionName(const std::string& text) {
    if (text.empty() || text.size() > 32) return false;
    for (char c : text)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
    return true;
}

// One "local@domain" with nothing that could end a mail header or add a recipient.
bool isMailAddress(const std::string& text) {
    if (text.empty() || text.size() > 254) return false;
    const auto at = text.find('@');
    // Exactly one "@" with text on both sides: "a@b" passes, while "@b", "a@" and "a@b@c" are
    // refused.
    if (at == 0 || at == std::string::npos || at + 1 == text.size() || text.find('@', at + 1) != std::string::npos)
        return false;
    // Refuses spaces, control characters such as line breaks, and bytes outside ASCII, along with
    // the separators and quotes that have a meaning in a mail header.
    for (unsigned char c : text)
        if (c <= ' ' || c >= 0x7f || c == ',' || c == ';' || c == '<' || c == '>' || c == '"') return false;
    return true;
}

// The deployment's replacements from services.json; a file that is missing or no JSON object
// changes nothing.
void applyServicesFile(MNServiceConfiguration& configuration) {
    auto text = foundation::readFile(MNServiceConfiguration::servicesFile());
    if (!text) return;
    // The last argument turns exceptions off: malformed text gives a discarded value, which the
    // is_object() test below then rejects.
    nlohmann::json file = nlohmann::json::parse(*text, nullptr, false);
    if (!file.is_object()) return;
    // Yields a value only for a member that is present, a string and an acceptable address. Each
    // member is judged alone, so a bad one keeps its preset while the others still apply.
    auto address = [&](const char* key) -> std::optional<std::string> {
        auto it = file.find(key);
        if (it == file.end() || !it->is_string()) return std::nullopt;
        std::string value = it->get<std::string>();
        if (!MNServiceConfiguration::isAcceptableServiceAddress(value)) return std::nullopt;
        return value;
    };
    if (auto value = address("host")) configuration.setHost(withClosingSlash(*value));
    if (auto value = address("webHost")) configuration.setWebHost(*value);
    if (auto value = address("storageHost")) configuration.setStorageHost(withClosingSlash(*value));
    if (auto value = address("tvmHost")) configuration.setTvmHost(*value);
    if (auto value = address("reviewURL")) configuration.setReviewURL(*value);
    if (auto value = address("storeURL")) configuration.setStoreURL(*value);
    if (auto value = address("webSite")) configuration.setWebSite(*value);
    if (auto value = address("statusPage")) configuration.setStatusPage(*value);
    if (auto value = address("fitbitHost")) {
        while (!value->empty() && value->back() == '/') value->pop_back();
        configuration.setFitbitHost(*value);
    }
    if (auto value = address("contactsHost")) configuration.setContactsHost(withClosingSlash(*value));
    auto mailbox = file.find("supportMailbox");
    if (mailbox != file.end() && mailbox->is_string() && isMailAddress(mailbox->get<std::string>()))
        configuration.setSupportMailbox(mailbox->get<std::string>());
    // This host carries no scheme, so the address check would refuse it; it has a check of its
    // own.
    auto pusher = file.find("pusherHost");
    if (pusher != file.end() && pusher->is_string() &&
        MNServiceConfiguration::isAcceptableHostAndPort(pusher->get<std::string>()))
        configuration.setPusherHost(pusher->get<std::string>());
    // A relative path would depend on the working directory, so it is ignored. Whether the file
    // exists is not looked at here.
    auto authority = file.find("trustedCAFile");
    if (authority != file.end() && authority->is_string() &&
        std::filesystem::path(authority->get<std::string>()).is_absolute())
        configuration.setTrustedCAFile(authority->get<std::string>());
    auto region = file.find("storageRegion");
    if (region != file.end() && region->is_string() && isRegionName(region->get<std::string>()))
        configuration.setStorageRegion(region->get<std::string>());
}

} // namespace

// Sets only what differs between the presets; the remaining members start from the defaults in the
// header. Addresses are stored as given, so a caller must supply the closing slash itself.
MNServiceConfiguration::MNServiceConfiguration(std::string host, std::string webHost, std::string bucket,
                                               std::string pusherKey, std::string storageHost, std::string tvmHost,
                                               std::string storageRegion)
    : host_(std::move(host)),
      webHost_(std::move(webHost)),
      bucket_(std::move(bucket)),
      pusherKey_(std::move(pusherKey)),
      storageHost_(std::move(storageHost)),
      tvmHost_(std::move(tvmHost)),
      storageRegion_(std::move(storageRegion)) {}

bool MNServiceConfiguration::isAcceptableHostAndPort(const std::string& text) {
    // Without a colon this is npos, and substr then takes the whole text as the name. An IPv6
    // address fails: "::1" leaves an empty name, "[::1]" leaves "[".
    const auto colon = text.find(':');
    const std::string name = text.substr(0, colon);
    if (name.empty() || name.size() > 253 || name.front() == '.' || name.front() == '-' || name.back() == '.') return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
    if (colon == std::string::npos) return true;
    const std::string port = text.substr(colon + 1);
    // At most five digits keeps std::stol from overflowing; 99999 still converts and is refused by
    // the range test.
    if (port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    const long number = std::stol(port);
    return number >= 1 && number <= 65535;
}

std::filesystem::path MNServiceConfiguration::servicesFile() { return foundation::Folders::data() / "services.json"; }

bool MNServiceConfiguration::isAcceptableServiceAddress(const std::string& address) {
    CURLU* url = curl_url();
    if (!url) return false;
    bool acceptable = false;
    // With no flags, curl does not guess a scheme, so "api.example.com" alone fails to parse and
    // is refused.
    if (curl_url_set(url, CURLUPART_URL, address.c_str(), 0) == CURLUE_OK) {
        char* scheme = nullptr;
        char* host = nullptr;
        if (curl_url_get(url, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
            curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
            const std::string s = scheme, h = host;
            const bool loopback = h == "127.0.0.1" || h == "localhost" || h == "[::1]";
            acceptable = !h.empty() && (s == "https" || (s == "http" && loopback));
        }
        // Both strings belong to the caller once curl hands them out. They start as null, so
        // freeing is also right when a get failed.
        curl_free(scheme);
        curl_free(host);
    }
    curl_url_cleanup(url);
    return acceptable;
}

std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::productionConfiguration() {
    auto configuration = std::make_shared<MNServiceConfiguration>(
        "https://api.menolia.invalid/", "https://community.menolia.invalid", "qvbackup-production",
        "0000000000000000000a", "https://storage.menolia.invalid/", "https://tvm.menolia.invalid/", kStorageRegion);
    // Applied before services.json, so a "webHost" in the file wins over the remote value. An
    // empty remote value keeps the preset.
    const std::string community = analytics::RemoteConfig::shared().stringForKey(kWebSocialBaseURLKey);
    if (!community.empty()) configuration->setWebHost(community);
    applyServicesFile(*configuration);
    return configuration;
}

// Shares its storage host with production and keeps its objects apart by bucket. It has no
// community web address, and services.json does not affect it.
std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::stagingConfiguration() {
    return std::make_shared<MNServiceConfiguration>("https://api-staging.menolia.invalid/", "", "qvbackup-staging",
                                                    "0000000000000000000b", "https://storage.menolia.invalid/",
                                                    "https://tvm-staging.menolia.invalid/", kStorageRegion);
}

// Gives the API, storage and token-vending services separate loopback ports, 3000 to 3002.
std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::developmentConfiguration() {
    return std::make_shared<MNServiceConfiguration>("http://127.0.0.1:3000/", "http://127.0.0.1/",
                                                    "qvbackup-development", kDevelopmentPusherKey,
                                                    "http://127.0.0.1:3001/", "http://127.0.0.1:3002/", kStorageRegion);
}

std::shared_ptr<MNServiceConfiguration> MNServiceConfiguration::testConfiguration() {
    return std::make_shared<MNServiceConfiguration>("https://api-test.menolia.invalid/",
                                                    "https://community-test.menolia.invalid", "qvbackup-test1",
                                                    kDevelopmentPusherKey, "https://storage.menolia.invalid/",
                                                    "https://tvm-test.menolia.invalid/", kStorageRegion);
}

std::string MNServiceConfiguration::blogTitle() const {
    std::string domain = webSite_;
    if (auto scheme = domain.find("://"); scheme != std::string::npos) domain.erase(0, scheme + 3);
    domain = domain.substr(0, domain.find_first_of("/?#"));
    if (domain.rfind("www.", 0) == 0) domain.erase(0, 4);
    // A placeholder site under the reserved ".invalid" name is no one's: the row names no blog.
    std::string host = domain.substr(0, domain.find(':'));
    // The checked copy loses its port, one closing dot and its capitals, so "Menolia.INVALID.:80"
    // still counts as a placeholder. The title itself uses the unchanged domain.
    if (!host.empty() && host.back() == '.') host.pop_back();
    for (char& c : host) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (host == "invalid" || host.ends_with(".invalid")) return "Blog";
    return domain + " Blog";
}

std::string MNServiceConfiguration::statusPageSentence() const {
    return "You can check the service's status at " + statusPage_ + ".";
}

// With nothing installed, each call builds a new production object and reads services.json again,
// so two calls need not return the same object.
std::shared_ptr<const MNServiceConfiguration> MNServiceConfiguration::installedOrProduction() {
    if (auto installed = MNWebService::sharedService().configuration()) return installed;
    return productionConfiguration();
}
