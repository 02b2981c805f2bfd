#pragma once
#include <memory>
#include <string>

// One service environment: where the online features find their servers. The application
// installs the production preset in MNWebService at launch; tests install one that points at
// their loopback servers. No preset names a real outside host: the addresses are placeholders
// that a deployment replaces.
class MNServiceConfiguration {
public:
    MNServiceConfiguration() = default;
    MNServiceConfiguration(std::string host, std::string webHost, std::string bucket, std::string pusherKey,
                           std::string storageHost = {});

    static std::shared_ptr<MNServiceConfiguration> productionConfiguration();
    static std::shared_ptr<MNServiceConfiguration> stagingConfiguration();
    static std::shared_ptr<MNServiceConfiguration> developmentConfiguration();
    static std::shared_ptr<MNServiceConfiguration> testConfiguration();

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

private:
    std::string host_;
    std::string webHost_;
    std::string bucket_;
    std::string pusherKey_;
    std::string storageHost_;
};
