#pragma once
#include <filesystem>
#include <memory>
#include <string>

// One service environment: where the online features find their servers. The application
// installs the production preset in MNWebService at launch; tests install one that points at
// their loopback servers. No preset names a real outside host: the addresses are placeholders
// that a deployment replaces, through "services.json" in the data folder for the production
// preset (see productionConfiguration()).
class MNServiceConfiguration {
public:
    MNServiceConfiguration() = default;
    MNServiceConfiguration(std::string host, std::string webHost, std::string bucket, std::string pusherKey,
                           std::string storageHost = {}, std::string tvmHost = {}, std::string storageRegion = {});

    // The production environment, built anew at each call: the placeholders, the community web
    // address from the remote configuration ("web_social_base_url"), then what services.json
    // states. That file is a JSON object; its members "host", "webHost", "storageHost",
    // "tvmHost" (addresses: https, or http to this machine's loopback only) and "storageRegion"
    // replace the preset's values; so do the maker's addresses below ("reviewURL", "storeURL",
    // "webSite", "statusPage": addresses of the same kind; "supportMailbox": a mail address).
    // A member of another form, and anything else, is ignored.
    static std::shared_ptr<MNServiceConfiguration> productionConfiguration();
    static std::shared_ptr<MNServiceConfiguration> stagingConfiguration();
    static std::shared_ptr<MNServiceConfiguration> developmentConfiguration();
    static std::shared_ptr<MNServiceConfiguration> testConfiguration();

    // Where productionConfiguration() reads the deployment's addresses.
    static std::filesystem::path servicesFile();
    // Whether an address may name a server: https anywhere, http to the loopback only.
    static bool isAcceptableServiceAddress(const std::string& address);

    // The account service's API base address; ends in "/" so that paths append directly.
    const std::string& host() const { return host_; }
    void setHost(std::string host) { host_ = std::move(host); }
    // The base address of the community's web pages.
    const std::string& webHost() const { return webHost_; }
    void setWebHost(std::string webHost) { webHost_ = std::move(webHost); }
    // The object-storage bucket for backups, partner copies and community images.
    const std::string& bucket() const { return bucket_; }
    void setBucket(std::string bucket) { bucket_ = std::move(bucket); }
    const std::string& pusherKey() const { return pusherKey_; }
    void setPusherKey(std::string key) { pusherKey_ = std::move(key); }
    // The object storage's base address, ending in "/": an object is read at
    // storageHost + bucket + "/" + object name (the TTC module's update description, say).
    const std::string& storageHost() const { return storageHost_; }
    void setStorageHost(std::string storageHost) { storageHost_ = std::move(storageHost); }
    // The token-vending service's base address, which hands out the storage credentials.
    // The realtime channel's host, "name" or "name:port" without a scheme; the presets name a
    // reserved ".invalid" host. services.json may replace it with "pusherHost".
    const std::string& pusherHost() const { return pusherHost_; }
    void setPusherHost(std::string pusherHost) { pusherHost_ = std::move(pusherHost); }
    // An authority the realtime connection trusts besides the system's (services.json
    // "trustedCAFile", an absolute path); none in the presets.
    const std::filesystem::path& trustedCAFile() const { return trustedCAFile_; }
    void setTrustedCAFile(std::filesystem::path file) { trustedCAFile_ = std::move(file); }
    // Whether a text is a host name or IPv4 address with an optional port, and nothing else.
    static bool isAcceptableHostAndPort(const std::string& text);
    // The fitness tracker's web API base address, without a closing "/" (its paths begin with
    // one); services.json may replace it with "fitbitHost".
    const std::string& fitbitHost() const { return fitbitHost_; }
    void setFitbitHost(std::string fitbitHost) { fitbitHost_ = std::move(fitbitHost); }
    const std::string& tvmHost() const { return tvmHost_; }
    void setTvmHost(std::string tvmHost) { tvmHost_ = std::move(tvmHost); }
    // The object storage's region ("us-east-1"), which its request signatures name.
    const std::string& storageRegion() const { return storageRegion_; }
    void setStorageRegion(std::string region) { storageRegion_ = std::move(region); }

    // The contacts data service of the older partner sync, ending in "/": its feeds are
    // contactsHost + "m8/feeds/...". services.json may replace it with "contactsHost".
    const std::string& contactsHost() const { return contactsHost_; }
    void setContactsHost(std::string contactsHost) { contactsHost_ = std::move(contactsHost); }

    // The maker's own addresses, the same in every environment unless services.json says
    // otherwise: the store's write-a-review page and the application's store page, the maker's
    // web site (and blog), the service's status page and the support mailbox.
    const std::string& reviewURL() const { return reviewURL_; }
    void setReviewURL(std::string url) { reviewURL_ = std::move(url); }
    const std::string& storeURL() const { return storeURL_; }
    void setStoreURL(std::string url) { storeURL_ = std::move(url); }
    const std::string& webSite() const { return webSite_; }
    void setWebSite(std::string url) { webSite_ = std::move(url); }
    const std::string& statusPage() const { return statusPage_; }
    void setStatusPage(std::string url) { statusPage_ = std::move(url); }
    const std::string& supportMailbox() const { return supportMailbox_; }
    void setSupportMailbox(std::string mailbox) { supportMailbox_ = std::move(mailbox); }
    // The web site's domain without "www.", then " Blog": the title of the support menu's blog row;
    // only "Blog" while the site is a placeholder under the reserved ".invalid" name.
    std::string blogTitle() const;
    // The sentence of the server-problem message that points to the status page.
    std::string statusPageSentence() const;
    // What the application's screens read: the installed environment's, else production's.
    static std::shared_ptr<const MNServiceConfiguration> installedOrProduction();

private:
    std::string host_;
    std::string webHost_;
    std::string bucket_;
    std::string pusherKey_;
    std::string storageHost_;
    std::string tvmHost_;
    std::string pusherHost_ = "realtime.menolia.invalid";
    std::filesystem::path trustedCAFile_;
    std::string storageRegion_;
    std::string fitbitHost_ = "https://tracker.menolia.invalid";
    std::string contactsHost_ = "https://contacts.menolia.invalid/";
    std::string reviewURL_ = "https://store.menolia.invalid/app/menolia?action=write-review";
    std::string storeURL_ = "https://store.menolia.invalid/app/menolia";
    std::string webSite_ = "https://www.menolia.invalid";
    std::string statusPage_ = "https://status.menolia.invalid";
    std::string supportMailbox_ = "support@menolia.invalid";
};
